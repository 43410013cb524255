const separatorRun = /[，,。.\s]+/gu;
// Letters of alphabetic scripts and digits: a lone "." between two of them belongs to the text
// (3.5斤, x.example, v1.2). Between Chinese characters it is a full stop typed in ASCII.
const wordChar = /^[\p{L}\p{N}]$/u;
const hanChar = /^\p{Script=Han}$/u;

function holdsDot(c: string | undefined): boolean {
  return c !== undefined && wordChar.test(c) && !hanChar.test(c);
}

function separatorOrDot(run: string, at: number, whole: string): string {
  return run === "." && holdsDot(whole[at - 1]) && holdsDot(whole[at + 1]) ? "." : " ";
}
const leadingRequestWords = /^(请|帮我|麻烦|记得|提醒我|提醒一下我|提醒一下|到时候|一定要)+/u;
const trailingReminderWord = /(提醒我|提醒一下我|提醒一下|提醒|的时候|时)$/u;

/**
 * Turns what is left of a typed line into the to-do's text: separators become
 * single blanks (a dot inside a number or a name stays), and the request words around the task ("提醒我", "的时候") go.
 * The words are matched as characters, so "提醒我们开会" loses its "提醒我" too.
 */
export function cleanReminderText(s: string): string {
  const collapsed = s.replace(separatorRun, separatorOrDot).trim();
  return collapsed.replace(leadingRequestWords, "").replace(trailingReminderWord, "").trim();
}
