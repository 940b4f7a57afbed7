#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

// Small helpers of the base library.

// 64-bit MurmurHash (two 32-bit lanes) of the text's local 8-bit bytes,
// as lower-case hexadecimal without leading zeros.
QString hashId(const QString &text);

// Reads the whole file into data; false (and an empty buffer) when it cannot be opened.
bool readFile(const QString &path, QByteArray &data);

// True when an answer's body is the school's envelope reporting a failure
// ("stat" false or 0, "status" false or 0). An empty body, or one that is no
// such envelope, says nothing: a 200 with it stands.
bool answerSaysFailure(const QByteArray &body);

// "rgb(r,g,b)" for opaque colours, "rgba(r,g,b,a)" with a as 0..254 otherwise.
QString colorToString(const QColor &color);

// Reads the texts colorToString writes (case and blanks do not matter);
// anything else, and a part that is no finite number within an int, is
// opaque black.
QColor stringToColor(const QString &text);
