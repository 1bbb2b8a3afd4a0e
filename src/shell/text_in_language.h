#pragma once

#include <QString>

#include <functional>

// A text the program made in the language of that moment, told again in another language. A
// message is made of the program's texts (the string table's and the language file's), joined
// line by line, some with values put into them: each line that is such a text, or such a text
// with its values (%1, %2...), becomes the same text of the other language with the same
// values; any other line (a file name, a number, a technical message) stays as it was.
namespace kalvix {

QString Text_In_Language(const QString& text, int madeInOffset, int wantedOffset);

// The text as the program made it in the current language, said in the language of the moment
// whenever the function is called (a status bar made again after a change in Options).
std::function<QString()> Text_Following_Language(const QString& text);

} // namespace kalvix
