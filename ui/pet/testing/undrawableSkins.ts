// Stored skin sets that once emptied every window drawing them: the pet window (and with it the
// reminder runner beside the pet) and the settings page's editor.
export const undrawableSkinSets: ReadonlyArray<[string, string]> = [
  ["a sequence without frames", '{"version":2,"states":{"default":{"type":"sequence","fileName":"x"}}}'],
  ["an empty entry", '{"version":2,"states":{"default":{}}}'],
  ["a number as an entry", '{"version":2,"states":{"default":5}}'],
];
