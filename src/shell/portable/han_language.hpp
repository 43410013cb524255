#pragma once
// The language of the program's own GTK texts, which are Simplified Chinese on every desktop.
// Pango takes the face for Han characters from the text's language, and under an English or
// C locale it has none for them (Han has no sample language); fontconfig then hands out the
// CJK face it sorts first, on many systems the Japanese one, whose forms of shared characters
// (置, 骨, 令) are not the Chinese ones. The pages say zh-CN themselves; the tray menu and the
// question boxes are GTK's and say it through these attributes.
#include <pango/pango.h>

namespace pebblo::shell {

// A new list: `attributes` (may be null) with zh-cn over the whole text. A language already set
// on part of the text stays in charge there.
PangoAttrList* with_simplified_chinese(PangoAttrList* attributes);

}  // namespace pebblo::shell
