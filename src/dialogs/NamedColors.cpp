/*
 * Holds the fixed colour table behind the colour list and hands it out as a read-only view. Its
 * order is the order in which TColorBox adds its entries, and the first one is what that box
 * selects at the start.
 */
#include "dialogs/NamedColors.h"

#include <array>

namespace vistrel {

namespace {

// Sets the high byte that marks a system colour: index 15 gives 0xFF00000F, which is negative as a
// TColor.
constexpr TColor SystemColor(int index) { return static_cast<TColor>(0xFF000000u | index); }

// Values are 0x00BBGGRR, so Maroon, 0x000080, is red 128. The size must match the list: a surplus
// entry does not compile, while a missing one leaves a zero value with a null name. System index
// 25 is not listed.
constexpr std::array<TNamedColor, 50> kNamedColors{{
    // standard
    {0x000000, "Black"},
    {0x000080, "Maroon"},
    {0x008000, "Green"},
    {0x008080, "Olive"},
    {0x800000, "Navy"},
    {0x800080, "Purple"},
    {0x808000, "Teal"},
    {0x808080, "Gray"},
    {0xC0C0C0, "Silver"},
    {0x0000FF, "Red"},
    {0x00FF00, "Lime"},
    {0x00FFFF, "Yellow"},
    {0xFF0000, "Blue"},
    {0xFF00FF, "Fuchsia"},
    {0xFFFF00, "Aqua"},
    {0xFFFFFF, "White"},
    // extended
    {0xC0DCC0, "Money Green"},
    {0xF0CAA6, "Sky Blue"},
    {0xF0FBFF, "Cream"},
    {0xA4A0A0, "Medium Gray"},
    // system
    {SystemColor(0), "Scroll Bar"},
    {SystemColor(1), "Background"},
    {SystemColor(2), "Active Caption"},
    {SystemColor(3), "Inactive Caption"},
    {SystemColor(4), "Menu"},
    {SystemColor(5), "Window"},
    {SystemColor(6), "Window Frame"},
    {SystemColor(7), "Menu Text"},
    {SystemColor(8), "Window Text"},
    {SystemColor(9), "Caption Text"},
    {SystemColor(10), "Active Border"},
    {SystemColor(11), "Inactive Border"},
    {SystemColor(12), "App Workspace"},
    {SystemColor(13), "Highlight"},
    {SystemColor(14), "Highlight Text"},
    {SystemColor(15), "Button Face"},
    {SystemColor(16), "Button Shadow"},
    {SystemColor(17), "Gray Text"},
    {SystemColor(18), "Button Text"},
    {SystemColor(19), "Inactive Caption Text"},
    {SystemColor(20), "Button Highlight"},
    {SystemColor(21), "3D Dark Shadow"},
    {SystemColor(22), "3D Light"},
    {SystemColor(23), "Info Text"},
    {SystemColor(24), "Info Background"},
    {SystemColor(26), "Hot Light"},
    {SystemColor(27), "Gradient Active Caption"},
    {SystemColor(28), "Gradient Inactive Caption"},
    {SystemColor(29), "Menu Highlight"},
    {SystemColor(30), "Menu Bar"},
}};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const TNamedColor> NamedColors() { return kNamedColors; }

}  // namespace vistrel
