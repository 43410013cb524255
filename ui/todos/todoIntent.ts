const todoRequest = /(提醒我|提醒一下|提醒|待办|todo|记一下|帮我记|记得|安排|加入任务|添加任务|加个任务)/iu;

/** True when the text asks for a to-do or a reminder, with or without a time in it. */
export function todoIntent(s: string): boolean {
  return todoRequest.test(s);
}
