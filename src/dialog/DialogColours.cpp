/*
 * Sorts control numbers into colour roles through three fixed tables that share no number, so the
 * order of the table lookups does not matter.
 */
#include "dialog/DialogColours.h"

#include "dialog/DialogTemplate.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array kValueLabels{1001, 1002, 1016, 1039, 1040, 1045, 1046, 1052, 1061, 1062, 1067, 1071, 1072, 1078};
constexpr std::array kEditFields{1005, 1006, 1007, 1008, 1030};
constexpr std::array kCaptions{1019, 1042, 1047, 1048, 1049, 1050, 1051, 1059, 1060, 1063, 1065, 1066, 1070};

template <typename Table>
bool Contains(const Table& table, int id)
{
    return std::find(table.begin(), table.end(), id) != table.end();
}

}  // namespace

ColourRole ColourRoleOf(int controlId)
{
    if (Contains(kValueLabels, controlId))
        return ColourRole::ValueLabel;
    if (Contains(kEditFields, controlId))
        return ColourRole::EditField;
    // kNoControlId is tested by name and coloured like a caption; a number such as 1029, in no
    // table, falls through to Other.
    if (controlId == kNoControlId || Contains(kCaptions, controlId))
        return ColourRole::Caption;
    return ColourRole::Other;
}
