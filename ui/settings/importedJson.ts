// A chosen or downloaded file read as JSON. The engine's parse error ("JSON Parse error:
// Unrecognized token '<'") tells the user nothing; the text says what the file is not.

/** The parsed value; throws with the text that follows "导入失败：". `what` names the file. */
export function parseImportedJson(text: string, what: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw new Error(`${what}不是有效的 JSON，可能不完整或已损坏`);
  }
}
