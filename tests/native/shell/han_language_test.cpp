// Under a locale that says nothing about Han (C here, as under an English one), the program's
// own GTK texts still take the Simplified Chinese face for their Han characters, and a language
// set on part of a text keeps that part. Laid out with fontconfig's own fonts, without a display.
#include <gtest/gtest.h>
#include <pango/pangoft2.h>

#include <clocale>
#include <set>
#include <string>

#include "shell/portable/han_language.hpp"

namespace pebblo::shell {
namespace {

using Families = std::set<std::string>;

PangoAttrList* language_on(const char* language, guint start = 0, guint end = G_MAXUINT) {
  PangoAttrList* list = pango_attr_list_new();
  PangoAttribute* attribute = pango_attr_language_new(pango_language_from_string(language));
  attribute->start_index = start;
  attribute->end_index = end;
  pango_attr_list_insert(list, attribute);
  return list;
}

// The families of the faces that draw the runs of `text` beginning in bytes [from, to).
Families families(const char* text, PangoAttrList* attributes, int from = 0, int to = G_MAXINT) {
  PangoFontMap* map = pango_ft2_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  pango_context_set_language(context, pango_language_from_string("c"));
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_from_string("Sans 12");
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text, -1);
  pango_layout_set_attributes(layout, attributes);
  Families seen;
  for (GSList* run = pango_layout_get_line_readonly(layout, 0)->runs; run; run = run->next) {
    const PangoItem* item = static_cast<PangoGlyphItem*>(run->data)->item;
    if (item->offset < from || item->offset >= to) continue;
    PangoFontDescription* used = pango_font_describe(item->analysis.font);
    seen.insert(pango_font_description_get_family(used));
    pango_font_description_free(used);
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  g_object_unref(context);
  g_object_unref(map);
  return seen;
}

Families families_with(const char* text, const char* language) {
  PangoAttrList* list = language_on(language);
  Families seen = families(text, list);
  pango_attr_list_unref(list);
  return seen;
}

constexpr const char* kText = "重置位置";  // four Han characters, three bytes each

TEST(HanLanguage, TheProgramsTextsTakeTheChineseFaceAndAnExplicitLanguageKeepsItsPart) {
  std::setlocale(LC_ALL, "C");
  const Families chinese = families_with(kText, "zh-cn");
  const Families japanese = families_with(kText, "ja");
  if (chinese == japanese) GTEST_SKIP() << "no separate Chinese and Japanese CJK faces installed";
  if (families(kText, nullptr) == chinese) GTEST_SKIP() << "fontconfig here picks the Chinese face by itself";

  PangoAttrList* marked = with_simplified_chinese(nullptr);
  EXPECT_EQ(families(kText, marked), chinese);
  pango_attr_list_unref(marked);

  // A text whose first two characters are marked Japanese keeps them so.
  PangoAttrList* partly = language_on("ja", 0, 6);
  marked = with_simplified_chinese(partly);
  EXPECT_EQ(families(kText, marked, 0, 6), japanese);
  EXPECT_EQ(families(kText, marked, 6), chinese);
  pango_attr_list_unref(marked);
  pango_attr_list_unref(partly);
}

}  // namespace
}  // namespace pebblo::shell
