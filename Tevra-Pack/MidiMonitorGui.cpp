// "Tevra-Midi Monitor", drawn half: the line log of the audio half, one line
// a row, each in the colour of its type, under an optional column header.
// [ui] throughout.
//
// The columns of a line only stand under the header's in a face of fixed
// pitch: the format asks for "Consolas", and a host without it is expected
// to draw a fixed-pitch face in its place.
//
// Pins arrive unchecked. Text is drawn only with a LineHeight that is a
// finite number above 0 and a FontSize above 0 and at most kMaxFontSize (the
// format needs both); otherwise the background alone. Rows are drawn from
// y = 0 down to the first one whose top lies at or below the rectangle's
// bottom, and at most kMaxRowsPerPass of them, so neither a tiny pitch nor a
// huge log makes a pass cost more than the rows a surface can show.
#include <cmath>
#include <cstdint>
#include <string>

#include "it_enum_list.h"
#include "mp_limits.h"
#include "mp_sdk_gui_gfx.h"

using namespace WhDrawing;

namespace {

// Pixels; a glyph that tall is already taller than most surfaces.
constexpr float kMaxFontSize = 4096.0f;
// No surface has more pixel rows, so at a pitch of a pixel or more the cap
// never cuts a row that could be seen.
constexpr std::int32_t kMaxRowsPerPass = wh::kMaxBitmapSide;

// Its columns start where the fields of a log line do once a line is drawn
// with its leading blanks put back.
const wchar_t kHeader[] = L"  Ch   Msg Type      N/#   Val   Details";

class MidiMonitorGui : public wh_gui::MpGuiGfxBase {
public:
    MidiMonitorGui() {
        initializePin(lines_, &MidiMonitorGui::reDraw);
        initializePin(lineTypes_, &MidiMonitorGui::reDraw);
        initializePin(showHeader_, &MidiMonitorGui::reDraw);
        initializePin(lineHeight_, &MidiMonitorGui::reDraw);
        initializePin(fontSize_, &MidiMonitorGui::reDraw);
        initializePin(backgroundColor_, &MidiMonitorGui::reDraw);
        initializePin(noteColor_, &MidiMonitorGui::reDraw);
        initializePin(aftertouchColor_, &MidiMonitorGui::reDraw);
        initializePin(benderColor_, &MidiMonitorGui::reDraw);
        initializePin(controlColor_, &MidiMonitorGui::reDraw);
        initializePin(otherColor_, &MidiMonitorGui::reDraw);
    }

    std::int32_t OnRender(WhDrawing_API::IMpDeviceContext* context) override;

private:
    void reDraw() { invalidateRect(); }

    TextFormat makeFormat() const;

    MpGuiPin<std::wstring> lines_;
    MpGuiPin<std::wstring> lineTypes_;
    MpGuiPin<bool> showHeader_;
    MpGuiPin<float> lineHeight_;
    MpGuiPin<float> fontSize_;
    MpGuiPin<std::wstring> backgroundColor_;
    MpGuiPin<std::wstring> noteColor_;
    MpGuiPin<std::wstring> aftertouchColor_;
    MpGuiPin<std::wstring> benderColor_;
    MpGuiPin<std::wstring> controlColor_;
    MpGuiPin<std::wstring> otherColor_;
};

// Empty when the pins make no usable format or the host gives none.
TextFormat MidiMonitorGui::makeFormat() const {
    const float h = lineHeight_, size = fontSize_;
    // Written so that NaN fails every test.
    if (!(h > 0.0f && std::isfinite(h) && size > 0.0f && size <= kMaxFontSize)) return TextFormat();
    WhDrawing::Factory factory;
    if (wh_gui::IMpGraphicsHost* host = getGraphicsHost()) host->queryDrawingFactory(factory.put());
    TextFormat format = factory.CreateTextFormat("Consolas", size);
    format.SetLineSpacing(h, float(std::floor(0.35 * size + 0.5 * h)));
    format.SetWordWrapping(WordWrapping::NoWrap);
    return format;
}

std::int32_t MidiMonitorGui::OnRender(WhDrawing_API::IMpDeviceContext* context) {
    Graphics_base g(context);
    if (!g) return wh::MP_OK;
    const Rect r = getRect();
    g.PushAxisAlignedClip(r);
    const TextFormat format = makeFormat();

    // One brush, recoloured for everything after the background.
    SolidColorBrush brush = g.CreateSolidColorBrush(Color::FromHexString(backgroundColor_));
    g.FillRectangle(r, brush);

    const Color other = Color::FromHexString(otherColor_);
    if (format && showHeader_) {
        Color faint = other;
        faint.a *= 0.5f;
        brush.SetColor(faint);
        g.DrawTextW(kHeader, format, r, brush, 0);
    }

    const std::wstring& lineText = lines_;
    if (format && !lineText.empty()) {
        const struct {
            const wchar_t* type;
            Color colour;
        } palette[] = {{L"Note", Color::FromHexString(noteColor_)},
                       {L"Aftertouch", Color::FromHexString(aftertouchColor_)},
                       {L"Bender", Color::FromHexString(benderColor_)},
                       {L"Control", Color::FromHexString(controlColor_)},
                       {L"Other", other},
                       {L"System", other}};
        const float h = lineHeight_;
        it_enum_list lines(lineText), types(lineTypes_);
        types.First();
        const std::wstring none;
        std::int32_t row = showHeader_ ? 1 : 0;
        for (lines.First(); !lines.IsDone() && row < kMaxRowsPerPass; lines.Next(), ++row) {
            const float top = float(row) * h;
            if (!(top < r.bottom)) break; // this row and all after it lie below
            // A line without a type entry is drawn as one of an unlisted type.
            const std::wstring& type = types.IsDone() ? none : types.CurrentItem().text;
            for (const auto& p : palette)
                if (type == p.type) brush.SetColor(p.colour);
            // The blanks that the split trimmed off the line's start: system
            // lines begin with one, channel lines with two.
            const std::wstring text = (type == L"System" ? L" " : L"  ") + lines.CurrentItem().text;
            g.DrawTextW(text, format, Rect(r.left, top, r.right, float(row + 1) * h), brush, 0);
            types.Next();
        }
    }
    g.PopAxisAlignedClip();
    return wh::MP_OK;
}

const bool registered = wh::Register<MidiMonitorGui>::withId(L"Tevra-Midi Monitor");

} // namespace
