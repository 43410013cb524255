// The font list of the views whose text carries emoji: the dialog, the to-dos and the speech
// bubble. The emoji face comes first, so emoji take the colour font before the text font's
// monochrome ones (app/global.css).
//
// The Chinese faces are named rather than left to the system's fallback. WebKit keeps one
// fallback face per character for the first font of a list, whatever the weight asking; the
// emoji face is that font at every weight below bold, so the first weight to draw a character
// (a semi-bold header, a regular row) gave its face to every other, and words came out part
// bold. A face named in the list is matched at each text's own weight.
export const textFontFamily =
  '"Pebblo Emoji", -apple-system, "PingFang SC", sans-serif, "Noto Sans CJK SC", "Source Han Sans SC", "Noto Sans SC", "WenQuanYi Micro Hei"';
