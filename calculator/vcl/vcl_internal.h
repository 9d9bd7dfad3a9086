// Conversions between the layer's types and Qt's, shared by the layer's sources.
#pragma once

#include "vcl_controls.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace vcl {

QString toQ(const String& s);
String fromQ(const QString& s);
QColor toQColor(TColor c);
QFont toQFont(const TFont& f);
TShiftState shiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b);

} // namespace vcl
