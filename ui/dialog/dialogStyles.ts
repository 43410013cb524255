// Rules of the dialog window that inline styles cannot express: keyframes, scroll bars and the
// message actions that appear on hover.
export const dialogStyleSheet = `
@keyframes blink { 0%, 100% { opacity: 1; } 50% { opacity: 0; } }
@keyframes dot { 0%, 80%, 100% { transform: translateY(0); } 40% { transform: translateY(-5px); } }
[data-testid="dialog-window"] ::-webkit-scrollbar { width: 3px; height: 3px; }
[data-testid="dialog-window"] ::-webkit-scrollbar-thumb { background: rgba(0,0,0,0.1); border-radius: 2px; }
/* The composer draws its placeholder itself, cut with an ellipsis. */
.chat-composer-input::placeholder { color: transparent; }
.chat-message-actions {
  opacity: 0;
  pointer-events: none;
  margin-top: 4px;
  transform: translateY(-1px);
  transition: opacity 0.15s ease, transform 0.15s ease;
}
.chat-message-actions button {
  opacity: 0;
  transform: translateY(1px);
  transition: opacity 0.15s, transform 0.15s, background 0.15s;
}
.chat-message-row:hover .chat-message-actions { opacity: 1; pointer-events: auto; transform: none; }
.chat-message-row:hover .chat-message-actions button { opacity: 1; transform: none; }
.chat-message-actions button:focus-visible { opacity: 1; transform: none; }
/* The strip itself must show too, or a button reached by the keyboard stays invisible. */
.chat-message-actions:has(button:focus-visible) { opacity: 1; pointer-events: auto; transform: none; }
.chat-message-row:hover .chat-message-actions button:disabled { opacity: 0.5; }
.chat-message-actions button:hover { background: rgba(255,255,255,0.95); }
`;
