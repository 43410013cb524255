const separatorRun = /[，,。.\s]+/gu;
const leadingRequestWords = /^(请|帮我|麻烦|记得|提醒我|提醒一下我|提醒一下|到时候|一定要)+/u;
const trailingReminderWord = /(提醒我|提醒一下我|提醒一下|提醒|的时候|时)$/u;

/**
 * Turns what is left of a typed line into the to-do's text: separators become
 * single blanks, and the request words around the task ("提醒我", "的时候") go.
 * The words are matched as characters, so "提醒我们开会" loses its "提醒我" too.
 */
export function cleanReminderText(s: string): string {
  const collapsed = s.replace(separatorRun, " ").trim();
  return collapsed.replace(leadingRequestWords, "").replace(trailingReminderWord, "").trim();
}
