/*
 * Implements the plain types: the resolving of system colours, the layer's exception, the hook
 * that shows exceptions escaping handlers, and the bounds-checked string list that raises OnChange
 * through fire after each change.
 */
#include "vcl_base.h"

#include "vcl_controls.h"

#include <QString>

namespace vcl {

Rgb colorToRgb(TColor c) {
    switch (c) {
    case clWindowText: return {0, 0, 0};
    case clBtnFace: return {240, 240, 240};
    case clHotLight: return {0, 102, 204};
    case clWindow: return {255, 255, 255};
    default: break;
    }
    // Other values keep their low 24 bits as red, green and blue from the low byte up: clRed
    // 0x0000FF gives {255, 0, 0}.
    const auto u = static_cast<std::uint32_t>(c) & 0xFFFFFFu;
    return {static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
            static_cast<int>((u >> 16) & 0xFF)};
}

Exception::Exception(const String& message)
    : std::runtime_error(QString::fromStdWString(message).toStdString()), message_(message) {}

void reportEscapedException(const std::exception* e) {
    // When there is no application object yet, the exception is not shown.
    if (Application) Application->ShowException(e);
}

void TStrings::checkIndex(int index, int limit) const {
    if (index < 0 || index >= limit)
        throw Exception(L"List index out of bounds (" + std::to_wstring(index) + L")");
}

String TStringList::Get(int index) const {
    checkIndex(index, Count());
    return items_[static_cast<size_t>(index)];
}

void TStringList::Put(int index, const String& s) {
    checkIndex(index, Count());
    items_[static_cast<size_t>(index)] = s;
    changed();
}

void TStringList::Insert(int index, const String& s) {
    // A limit of Count() + 1 lets the index equal Count(), which appends; Add relies on this.
    checkIndex(index, Count() + 1);
    items_.insert(items_.begin() + index, s);
    changed();
}

void TStringList::Clear() {
    // Clearing an empty list raises no OnChange.
    if (items_.empty()) return;
    items_.clear();
    changed();
}

void TStringList::changed() { fire(OnChange, this); }

} // namespace vcl
