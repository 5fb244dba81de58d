#pragma once

#include <string>
#include <string_view>

// The gender codes of the staff register. The catalogue writes them in capitals ("F", "M"); a
// register kept and reloaded by another program may write the same code in lower case, and every
// window and letter takes it for the same gender, as the employee card's look-up does.

// The code as the catalogue's key for it: upper case.
std::string PersonGenderKey(std::string_view Code);
