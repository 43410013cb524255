// Colours are given as "#RGB" or "#RRGGBB" and tinted by appending two alpha digits. Appended to
// the short form that gives a five- or seven-digit text the browser throws away, and the widget
// falls back to its default grey, so the short form is widened first.

/** The colour as "#RRGGBB" followed by `alpha` (two hex digits); any other text is kept as given. */
export function colorWithAlpha(color: string, alpha: string): string {
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(color);
  const full = short ? `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}` : color;
  return `${full}${alpha}`;
}
