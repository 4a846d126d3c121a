#pragma once
// The application looks of the View menu (ids 205 to 219), each a Qt style with a palette
// of its own so the choice is visible.

#include <QPalette>
#include <QString>

#include <vector>

namespace looks {

inline constexpr int kDefaultLook = 210;

struct Look {
    int id;
    const char* style;  // Qt style name
    QPalette palette;
};

// Every look, in id order.
const std::vector<Look>& All();
// The look of id; a stored value that names no look gives the default.
const Look& Find(int id);
bool IsLook(int id);

// Switches the whole application (style and palette) to the look.
void Apply(int id);

}  // namespace looks
