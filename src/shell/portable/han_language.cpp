#include "shell/portable/han_language.hpp"

namespace pebblo::shell {

PangoAttrList* with_simplified_chinese(PangoAttrList* attributes) {
  PangoAttrList* list = attributes ? pango_attr_list_copy(attributes) : pango_attr_list_new();
  // Ahead of any language attribute already there, which therefore wins where it applies.
  pango_attr_list_insert_before(list, pango_attr_language_new(pango_language_from_string("zh-cn")));
  return list;
}

}  // namespace pebblo::shell
