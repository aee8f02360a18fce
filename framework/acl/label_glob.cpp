/*
 * Label patterns reuse the shared text glob for compiling and matching.
 */
#include "framework/acl/label_glob.h"

namespace framework::acl {

LabelPattern LabelPattern::compile(std::string_view text) { return LabelPattern(scope::TextGlob::compile(text)); }

}  // namespace framework::acl
