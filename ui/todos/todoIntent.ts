const todoRequest = /(提醒我|提醒一下|提醒|待办|todo|记一下|帮我记|记得|安排|加入任务|添加任务|加个任务)/iu;
// A question asks the assistant something; it never becomes a to-do on its own, even when it
// names a time ("明天下午三点开会吗").
const questionEnd = /(?:[?？]|(?:吗|呢|么|嘛)[\s。.!！~～]*)$/u;
const questionWord = /(怎么样|怎么|为什么|什么|几点|几号|星期几|周几|礼拜几|哪|谁|多少|多久|是否|是不是|要不要|能不能|可不可以|有没有)/u;

/** True when the text asks for a to-do or a reminder, with or without a time in it. */
export function todoIntent(s: string): boolean {
  return todoRequest.test(s);
}

/** True when the text reads as a question to the assistant. */
export function isQuestion(s: string): boolean {
  const t = s.trim();
  return questionEnd.test(t) || questionWord.test(t);
}
