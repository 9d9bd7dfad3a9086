// wh-host gui: one GUI module driven as a host drives it, step by step from
// the command line: pins, drawing passes, pointer input, menus, dialogs and
// timer ticks, with every transmission printed as it happens.
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "audio_run.h"
#include "cairo_drawing.h"
#include "commands.h"
#include "description.h"
#include "gui_host.h"
#include "gui_module.h"
#include "module_file.h"
#include "mp_limits.h"
#include "mp_sdk_gui_interfaces.h"
#include "mp_string.h"
#include "mp_text_convert.h"
#include "option_checks.h"
#include "platform_timers.h"
#include "png_file.h"
#include "value_print.h"

namespace wh_host {

namespace {

using nlohmann::json;
using WhDrawing_API::MP1_POINT;

// The ceiling for --wait is one day in milliseconds, 86,400,000, which fits the int32 step.number.
constexpr long long MAX_WAIT_MS = 24LL * 60 * 60 * 1000;
// Blob files are pin values, not media.
constexpr std::uintmax_t MAX_BLOB_FILE_BYTES = 256u << 20;

enum class StepKind {
    Pin,
    Png,
    Down,
    Move,
    Up,
    Wheel,
    Hover,
    Tooltip,
    Context,
    ContextPick,
    Menu,
    Dialog,
    Wait
};

struct StepName {
    const char* option;
    StepKind kind;
};

// parseOptions looks up every argument in this table, so each option listed here takes a value and
// becomes a Step, run in command-line order.
const StepName STEPS[] = {
    {"--pin", StepKind::Pin},         {"--png", StepKind::Png},
    {"--down", StepKind::Down},       {"--move", StepKind::Move},
    {"--up", StepKind::Up},           {"--wheel", StepKind::Wheel},
    {"--hover", StepKind::Hover},     {"--tooltip", StepKind::Tooltip},
    {"--context", StepKind::Context}, {"--context-pick", StepKind::ContextPick},
    {"--menu", StepKind::Menu},       {"--dialog", StepKind::Dialog},
    {"--wait", StepKind::Wait},
};

// Which fields carry meaning depends on kind: point and flags for pointer steps, number for wheel,
// pick, menu and wait, and pinTarget, pin and bytes for pin steps.
struct Step {
    StepKind kind = StepKind::Pin;
    std::string option, text; // as given
    MP1_POINT point{0, 0};
    std::int32_t number = 0; // flags, delta, id or milliseconds
    std::int32_t flags = 0;
    bool cancel = false, on = false;
    std::string pinTarget;
    const PinDescription* pin = nullptr; // resolved against the description
    std::string bytes;
};

// The defaults are a 100x100 picture, sub-type GUI2, and dialog and menu answers given at once.
struct GuiOptions {
    std::string moduleFile, id;
    std::int32_t subType = wh::SUB_TYPE_GUI2;
    int width = 100, height = 100;
    std::filesystem::path skin, files;
    bool json = false;
    Completion completion = Completion::AtOnce;
    std::vector<Step> steps;
    // For the audio half of the id: what run takes, when it runs.
    AudioRunOptions audio;
    bool runsAudio = false;
};

[[noreturn]] void usage(const std::string& message) { throw HostError(EXIT_USAGE, message); }

// A coordinate: a number that is finite as a float.
std::optional<float> parseFloat(const std::string& s) {
    const auto v = parseNumber(s);
    // The check is made after converting to float, so a number such as 1e300 that becomes infinite
    // as a float is refused.
    if (!v || !std::isfinite(static_cast<float>(*v))) return std::nullopt;
    return static_cast<float>(*v);
}

// Decimal or 0x hexadecimal, within [low, high].
std::optional<long long> parseInteger(const std::string& s, long long low, long long high) {
    // strtoll would skip leading whitespace, so that case is refused here. Base 0 also reads a
    // leading 0 as octal, so "010" is 8.
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 0);
    // Trailing text ("5x"), overflow and values outside [low, high] all give nullopt.
    if (*end != '\0' || errno == ERANGE || v < low || v > high) return std::nullopt;
    return v;
}

// At least one part is always returned: "" gives {""}, and "a,,b" gives "a", "" and "b".
std::vector<std::string> split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        const size_t end = s.find(separator, begin);
        // When end is npos, end - begin is huge and substr takes the rest of the string.
        parts.push_back(s.substr(begin, end - begin));
        if (end == std::string::npos) return parts;
        begin = end + 1;
    }
}

// X,Y or, where flags are allowed, X,Y,FLAGS (flags 32 bits, hex or decimal).
void parsePoint(Step& step, bool withFlags) {
    const auto parts = split(step.text, ',');
    const auto x = parts.size() >= 2 ? parseFloat(parts[0]) : std::nullopt;
    const auto y = parts.size() >= 2 ? parseFloat(parts[1]) : std::nullopt;
    // flags start from the preset value, which is the first button for down and up, and change
    // only when a third part is given.
    std::optional<long long> flags = step.flags;
    if (parts.size() == 3 && withFlags) flags = parseInteger(parts[2], 0, 0xFFFFFFFFLL);
    // Some examples: "3,4" keeps the preset flags; "3,4,0x10" sets flags to 16; "3,4,5,6" is
    // refused; and without withFlags, "3,4,1" is refused.
    if (!x || !y || !flags || parts.size() > (withFlags ? 3u : 2u))
        usage(step.option + " " + step.text + ": expected X,Y" + (withFlags ? "[,FLAGS]" : "") +
              " with finite coordinates");
    step.point = {*x, *y};
    // Going through uint32 keeps the 32-bit pattern, so 0xFFFFFFFF is stored as -1.
    step.flags = static_cast<std::int32_t>(static_cast<std::uint32_t>(*flags));
}

void parseStep(Step& step) {
    switch (step.kind) {
    case StepKind::Pin: {
        const size_t eq = step.text.find('=');
        // An empty name is refused, but an empty value ("gain=") is kept and converted later in
        // resolvePins.
        if (eq == std::string::npos || eq == 0)
            usage("--pin " + step.text + ": expected NAME=VALUE");
        step.pinTarget = step.text.substr(0, eq);
        step.bytes = step.text.substr(eq + 1);
        break;
    }
    case StepKind::Png: requirePngName(step.text); break;
    case StepKind::Down:
    case StepKind::Up:
        step.flags = wh_gui_api::GG_POINTER_FLAG_FIRSTBUTTON;
        parsePoint(step, true);
        break;
    case StepKind::Move: parsePoint(step, true); break;
    case StepKind::Tooltip:
    case StepKind::Context: parsePoint(step, false); break;
    case StepKind::Wheel: {
        const auto parts = split(step.text, ',');
        // parts[0] always exists, because split returns at least one part. An empty delta fails
        // parseInteger.
        const auto delta = parseInteger(parts[0], INT32_MIN, INT32_MAX);
        const auto flags =
            parts.size() == 2 ? parseInteger(parts[1], 0, 0xFFFFFFFFLL) : std::optional(0LL);
        if (!delta || !flags || parts.size() > 2)
            usage("--wheel " + step.text + ": expected DELTA[,FLAGS]");
        step.number = static_cast<std::int32_t>(*delta);
        step.flags = static_cast<std::int32_t>(static_cast<std::uint32_t>(*flags));
        break;
    }
    case StepKind::Hover:
        if (step.text != "on" && step.text != "off")
            usage("--hover " + step.text + ": expected on or off");
        step.on = step.text == "on";
        break;
    case StepKind::ContextPick: {
        const auto id = parseInteger(step.text, INT32_MIN, INT32_MAX);
        if (!id) usage("--context-pick " + step.text + ": expected an item id");
        step.number = static_cast<std::int32_t>(*id);
        break;
    }
    case StepKind::Menu: {
        step.cancel = step.text == "cancel";
        const auto id = parseInteger(step.text, INT32_MIN, INT32_MAX);
        if (!step.cancel && !id) usage("--menu " + step.text + ": expected an item id or cancel");
        // "cancel" fails to parse as an integer, so a cancel step gets -1 as its number.
        step.number = id ? static_cast<std::int32_t>(*id) : -1;
        break;
    }
    case StepKind::Dialog:
        step.cancel = step.text == "cancel";
        // Any text other than "cancel" is taken as the path to answer with, and it is not checked
        // here.
        if (step.text.empty()) usage("--dialog needs a path or cancel");
        break;
    case StepKind::Wait: {
        const auto ms = parseInteger(step.text, 0, MAX_WAIT_MS);
        if (!ms)
            usage("--wait " + step.text + ": expected 0 to " + std::to_string(MAX_WAIT_MS) +
                  " milliseconds");
        step.number = static_cast<std::int32_t>(*ms);
        break;
    }
    }
}

void parseSize(const std::string& v, GuiOptions& o) {
    const auto parts = split(v, 'x');
    // Requiring plain digits refuses text that parseInteger would accept, such as "+5x5" or "
    // 5x5". Each side is also bounded by kMaxBitmapSide, and bitmapSizeAllowed bounds the product.
    const bool digits = parts.size() == 2 && !parts[0].empty() && !parts[1].empty() &&
                        parts[0].find_first_not_of("0123456789") == std::string::npos &&
                        parts[1].find_first_not_of("0123456789") == std::string::npos;
    const auto w = digits ? parseInteger(parts[0], 1, wh::kMaxBitmapSide) : std::nullopt;
    const auto h = digits ? parseInteger(parts[1], 1, wh::kMaxBitmapSide) : std::nullopt;
    if (!w || !h || !wh::bitmapSizeAllowed(*w, *h))
        usage("--size " + v + ": expected WIDTHxHEIGHT, 1 to " +
              std::to_string(wh::kMaxBitmapSide) + " pixels each, " +
              std::to_string(wh::kMaxBitmapPixels) + " in all");
    o.width = static_cast<int>(*w);
    o.height = static_cast<int>(*h);
}

GuiOptions parseOptions(const CommandArgs& args) {
    GuiOptions o;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The lambda advances i, so an option's value is never read again as a positional
        // argument. An option in last place with no value is a usage error.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) usage(a + " needs a value");
            return args[++i];
        };
        const StepName* step = nullptr;
        for (const StepName& s : STEPS)
            if (a == s.option) step = &s;
        if (step) {
            Step parsed;
            parsed.kind = step->kind;
            parsed.option = a;
            parsed.text = value();
            parseStep(parsed);
            o.steps.push_back(std::move(parsed));
        } else if (a == "--subtype") {
            const std::string& v = value();
            if (v != "1" && v != "2") usage("--subtype " + v + ": expected 1 or 2");
            o.subType = v == "1" ? wh::SUB_TYPE_GUI : wh::SUB_TYPE_GUI2;
        } else if (a == "--size") {
            parseSize(value(), o);
        } else if (a == "--skin") {
            o.skin = value();
        } else if (a == "--files") {
            o.files = value();
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--dialogs") {
            const std::string& v = value();
            if (v != "modal" && v != "later") usage("--dialogs " + v + ": expected modal or later");
            o.completion = v == "later" ? Completion::Later : Completion::AtOnce;
        } else if (a == "--in" || a == "--channel" || a == "--midi" || a == "--rate" ||
                   a == "--seconds" || a == "--audio-pin") {
            // These options are handed to the audio run's option parser. --audio-pin is renamed to
            // --pin there, because --pin here means a GUI pin step. Any one of them makes the
            // audio half run.
            addAudioRunOption(o.audio, a == "--audio-pin" ? "--pin" : a, value());
            o.runsAudio = true;
        } else if (a.size() > 1 && a[0] == '-') {
            usage("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    // The audio half is always run with the same id as the GUI half.
    if (positional.size() != 2) usage("expected a module file and a module id");
    o.moduleFile = positional[0];
    o.id = positional[1];
    o.audio.id = o.id;
    return o;
}

std::string readBlobFile(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The size is read before any bytes, so files over 256 MiB are refused without being read.
    // Directories and other non-regular files are refused as well.
    if (ec || !std::filesystem::is_regular_file(path, ec))
        throw HostError(EXIT_FILE, "cannot read blob file " + path);
    if (size > MAX_BLOB_FILE_BYTES)
        throw HostError(EXIT_FILE, "blob file " + path + " is larger than " +
                                       std::to_string(MAX_BLOB_FILE_BYTES >> 20) + " MiB");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A failed open leaves the ifstream failed, and that is caught here.
    if (!in || in.bad()) throw HostError(EXIT_FILE, "cannot read blob file " + path);
    return bytes.str();
}

// Every pin step against the module's description: its pin and raw bytes.
void resolvePins(std::vector<Step>& steps, const ModuleDescription& m) {
    for (Step& s : steps) {
        if (s.kind != StepKind::Pin) continue;
        // The pin may be given by name or by index. Every pin step is resolved before the session
        // starts, so a bad pin stops the command before any module call.
        s.pin = m.pinByNameOrIndex(s.pinTarget);
        if (!s.pin) throwUnknownPin(m, s.pinTarget);
        if (!s.pin->isControl())
            usage("--pin " + s.pinTarget + ": pin " + s.pin->name + " takes no value");
        // Only a Blob pin reads "@path" as a file of raw bytes, with no conversion. For other pin
        // types, "@" is an ordinary part of the value.
        if (s.pin->type == PinType::Blob && !s.bytes.empty() && s.bytes[0] == '@') {
            s.bytes = readBlobFile(s.bytes.substr(1));
            continue;
        }
        // The value text is replaced with the bytes that setPin takes for this pin's type.
        s.bytes = pinValueBytes(*s.pin, s.pinTarget, s.bytes);
    }
}

std::string number(float v) {
    // Coordinates are printed the same way Float pin values are.
    return formatPinValue(PinType::Float,
                          std::string_view(reinterpret_cast<const char*>(&v), sizeof v));
}

std::string pointText(MP1_POINT p) { return number(p.x) + "," + number(p.y); }

std::string hex(std::int32_t flags) {
    std::ostringstream s;
    // Flags are printed as unsigned hex, so -1 prints as 0xffffffff.
    s << "0x" << std::hex << static_cast<std::uint32_t>(flags);
    return s.str();
}

json itemsJson(const std::vector<MenuItem>& items) {
    json list = json::array();
    for (const MenuItem& i : items)
        list.push_back({{"id", i.id}, {"flags", i.flags}, {"text", i.text}});
    return list;
}

// One line per item after the heading: "LABEL: ID FLAGS TEXT".
std::string itemLines(std::string heading, const char* label, const std::vector<MenuItem>& items) {
    for (const MenuItem& i : items)
        heading += "\n" + std::string(label) + ": " + std::to_string(i.id) + " " +
                   std::to_string(i.flags) + " " + escapeText(i.text);
    return heading;
}

// The surface is destroyed whenever draw leaves, whether it returns or throws.
struct Surface {
    cairo_surface_t* surface;
    ~Surface() { cairo_surface_destroy(surface); }
};

// The module, its interfaces and the host, for one session. Members are
// destroyed in reverse: the module before its host, both before the file.
class Session {
public:
    Session(const GuiOptions& o, const ModuleDescription& m, ModuleFile& file, ValuePrinter& out)
        : o_(o), m_(m), out_(out) {
        // The new factory holds the one reference that factory_ owns; it is released in the
        // destructor or on a failed creation.
        factory_ = new CairoFactory;
        GuiHostOptions options;
        options.drawingFactory = factory_;
        options.skinFolder = o.skin;
        options.filesFolder = o.files;
        host_ = GuiHost::create(options);
        // Each transmission from the module is printed as it happens, together with the described
        // pin of its id.
        host_->onTransmit = [this](const Transmission& t) {
            out_.value(
                t.pinId, m_.pinById(t.pinId),
                std::string_view(reinterpret_cast<const char*>(t.bytes.data()), t.bytes.size()));
        };
        // Menus and dialogs the module opens are printed when shown. Their answers come from
        // earlier --menu and --dialog steps.
        host_->platform().onMenuShown([this](const MenuRecord& r) { menuShown(r); });
        host_->platform().onDialogShown([this](const DialogRecord& r) { dialogShown(r); });

        module_ =
            GuiModule::create(file.factory(), wh::wideFromUtf8(o.id), o.subType, host_->unknown());
        if (!module_) {
            // No destructor runs for a constructor that throws.
            host_ = {};
            factory_->release();
            throw HostError(EXIT_MODULE, o.moduleFile + ": cannot create GUI module " + o.id +
                                             " (sub-type " + std::to_string(o.subType) + ")");
        }
        // A query that answers 0 leaves a reference that the destructor releases. answer is reset
        // before each query so that a failed query leaves nothing behind.
        void* answer = nullptr;
        if (module_->object()->queryInterface(wh_gui_api::WH_IID_GRAPHICS_MPGUI, &answer) == 0)
            gfx_ = static_cast<wh_gui_api::IMpGraphics*>(answer);
        answer = nullptr;
        if (module_->object()->queryInterface(wh_gui_api::WH_IID_GRAPHICS_MPGUI2, &answer) == 0)
            gfx2_ = static_cast<wh_gui_api::IMpGraphics2*>(answer);
        answer = nullptr;
        if (module_->object()->queryInterface(wh_gui_api::WH_IID_GRAPHICS_MPGUI3, &answer) == 0)
            gfx3_ = static_cast<wh_gui_api::IMpGraphics3*>(answer);
    }

    ~Session() {
        // Completions that never came and timers that still run end here,
        // while the module is alive to hear them.
        if (module_) host_->platform().completePending();
        // Release happens in order: the graphics interfaces, then the module, then the host, and
        // the factory last.
        if (gfx3_) gfx3_->release();
        if (gfx2_) gfx2_->release();
        if (gfx_) gfx_->release();
        module_.reset();
        host_ = {};
        factory_->release();
    }

    // Steps that a module without drawing cannot take: fail before any runs.
    void checkSteps() const {
        for (const Step& s : o_.steps) {
            const bool drawing = s.kind == StepKind::Png || s.kind == StepKind::Down ||
                                 s.kind == StepKind::Move || s.kind == StepKind::Up;
            const bool third = s.kind == StepKind::Wheel || s.kind == StepKind::Hover;
            // Pointer and picture steps need IMpGraphics, while wheel and hover need IMpGraphics3.
            if ((drawing && !gfx_) || (third && !gfx3_))
                throw HostError(EXIT_MODULE, "module " + o_.id + " does not draw or take " +
                                                 s.option + " (it is no drawn GUI module)");
            // A tooltip needs either IMpGraphics2 or the second interface, the same two paths that
            // tooltip() chooses between.
            if (s.kind == StepKind::Tooltip && !gfx2_ && !module_->second())
                throw HostError(EXIT_MODULE,
                                "module " + o_.id + " of the first GUI interface has no tooltips");
        }
    }

    // Defaults to every described control pin, initialize, notify them all,
    // then measure and arrange at the size.
    void start() {
        // Defaults are set before initialize, and notifications come after it. Answers other than
        // MP_OK are printed, not treated as failures.
        for (const PinDescription& p : m_.pins)
            if (p.isControl())
                pinAnswer("setPin", p,
                          module_->setPin(p.id, p.defaultBytes.data(),
                                          static_cast<std::int32_t>(p.defaultBytes.size())));
        require(module_->initialize(), "initialize");
        for (const PinDescription& p : m_.pins)
            if (p.isControl()) pinAnswer("notifyPin", p, module_->notifyPin(p.id));
        // A module without IMpGraphics is never measured or arranged.
        if (!gfx_) return;
        const float w = static_cast<float>(o_.width), h = static_cast<float>(o_.height);
        MP1_SIZE desired{w, h};
        // desired starts at the requested size. The module's answer is only checked, and arrange
        // always uses the --size values.
        require(gfx_->measure(MP1_SIZE{w, h}, &desired), "measure");
        if (!std::isfinite(desired.width) || !std::isfinite(desired.height) || desired.width < 0 ||
            desired.height < 0)
            std::cerr << "wh-host gui: module " << o_.id
                      << " answered measure with a size that is no size; arranged at " << o_.width
                      << "x" << o_.height << " all the same\n";
        require(gfx_->arrange(MP1_RECT{0, 0, w, h}), "arrange");
    }

    // The audio half's last outputs to the pins of the same name, as a host
    // connecting the two halves does: a value of the pin's own type as it
    // was sent (a bool as one byte), one of another type through its JSON
    // value, as the pin reads that.
    void handOver(const std::vector<SentValue>& outputs) {
        for (const SentValue& sent : outputs) {
            // An output that sent nothing leaves its pin at the default.
            if (!sent.sent()) continue;
            const PinDescription* pin = m_.pinByName(sent.pin->name);
            if (!pin || !pin->isControl()) continue;
            // A value keeps its bytes only when both pins share a type other than Bool. Bools, and
            // values going to a pin of another type (for example an Int output to a Float pin), go
            // through JSON. A value that cannot convert ends the command.
            const auto bytes =
                pin->type == sent.pin->type && pin->type != PinType::Bool
                    ? std::optional(sent.bytes)
                    : pinBytesFromJson(pin->type, jsonValue(sent.pin->type, sent.bytes));
            if (!bytes)
                throw HostError(EXIT_MODULE, "module " + o_.id + ": output " + sent.pin->name +
                                                 " of the audio half does not fit the " +
                                                 pinTypeName(pin->type) + " pin of the GUI half");
            setAndNotify(*pin, *bytes);
        }
    }

    void run(const Step& s) {
        // Completions that were to come later arrive from the event loop
        // once the next step has been handled.
        const std::size_t due = host_->platform().pendingCount();
        act(s);
        host_->platform().completePending(due);
    }

    // A fault the module reported ends the session, as one ends a run: the
    // steps after it would build on what the module could not do.
    void stopOnFaults() const {
        const FaultReports& faults = host_->faults();
        if (faults.empty()) return;
        const std::vector<std::string> lines = faults.lines();
        std::string message = "module " + o_.id + ": " + lines.front();
        // This counts the kept reports after the first, plus the dropped ones. For example, 3 kept
        // and 2 dropped give "(and 4 more faults)".
        const std::size_t more = lines.size() - 1 + faults.dropped();
        if (more > 0)
            message +=
                " (and " + std::to_string(more) + (more == 1 ? " more fault)" : " more faults)");
        throw HostError(EXIT_MODULE, message);
    }

private:
    // An error answer where the module was to do its work is a failure; the
    // answers of pin, pointer, wheel, hover, tooltip and context calls are printed.
    void require(std::int32_t answer, const std::string& operation) const {
        // require is used for initialize, measure, arrange and OnRender, where any answer other
        // than MP_OK ends the command.
        if (answer != wh::MP_OK)
            throw HostError(EXIT_MODULE, o_.moduleFile + ": module " + o_.id + " failed in " +
                                             operation + " (it answered " + std::to_string(answer) +
                                             ")");
    }

    // A module may answer -1 for a value it takes all the same (pins it has
    // not registered, such as a joiner's items), so a host goes on: an answer
    // other than 0 is printed, not taken as a failure.
    void pinAnswer(const char* call, const PinDescription& pin, std::int32_t answer) {
        if (answer == wh::MP_OK) return;
        out_.line(std::string(call) + " " + pin.name + ": " + std::to_string(answer),
                  {{"pinAnswer",
                    {{"call", call}, {"index", pin.id}, {"pin", pin.name}, {"result", answer}}}});
    }

    void setAndNotify(const PinDescription& pin, const std::string& bytes) {
        pinAnswer("setPin", pin,
                  module_->setPin(pin.id, bytes.data(), static_cast<std::int32_t>(bytes.size())));
        pinAnswer("notifyPin", pin, module_->notifyPin(pin.id));
    }

    void act(const Step& s) {
        switch (s.kind) {
        case StepKind::Pin: setAndNotify(*s.pin, s.bytes); break;
        case StepKind::Png: draw(s.text); break;
        case StepKind::Down:
            pointer(s, "down", [&] { return gfx_->onPointerDown(s.flags, s.point); });
            break;
        case StepKind::Move:
            pointer(s, "move", [&] { return gfx_->onPointerMove(s.flags, s.point); });
            break;
        case StepKind::Up:
            pointer(s, "up", [&] { return gfx_->onPointerUp(s.flags, s.point); });
            break;
        case StepKind::Wheel: {
            // The wheel goes to the last pointer position, which is (0,0) before any pointer step.
            const std::int32_t r = gfx3_->onMouseWheel(s.flags, s.number, last_);
            out_.line("wheel " + std::to_string(s.number) + " " + hex(s.flags) + " at " +
                          pointText(last_) + ": " + std::to_string(r),
                      {{"wheel",
                        {{"delta", s.number},
                         {"flags", s.flags},
                         {"x", last_.x},
                         {"y", last_.y},
                         {"result", r}}}});
            break;
        }
        case StepKind::Hover: {
            const std::int32_t r = gfx3_->setHover(s.on);
            out_.line("hover " + s.text + ": " + std::to_string(r),
                      {{"hover", {{"on", s.on}, {"result", r}}}});
            break;
        }
        case StepKind::Tooltip: tooltip(s.point); break;
        case StepKind::Context: context(s.point); break;
        case StepKind::ContextPick: {
            // The second interface is used when the module has it; otherwise the first.
            const std::int32_t r = module_->second() ? module_->second()->onContextMenu(s.number)
                                                     : module_->first()->onContextMenu(s.number);
            out_.line("context-pick " + std::to_string(s.number) + ": " + std::to_string(r),
                      {{"contextPick", {{"id", s.number}, {"result", r}}}});
            break;
        }
        case StepKind::Menu:
            // The answer is queued for the next menu the module shows: {completion, -1, -1} on
            // cancel, otherwise {completion, 0, id}.
            host_->platform().answerNextMenu(
                {o_.completion, s.cancel ? -1 : 0, s.cancel ? -1 : s.number});
            break;
        case StepKind::Dialog:
            // On cancel, the queued dialog answer is -1 with an empty path; otherwise it is 0 with
            // the given path.
            host_->platform().answerNextDialog(
                {o_.completion, s.cancel ? -1 : 0, s.cancel ? std::string() : s.text});
            break;
        // The process-wide timer clock moves forward by the given milliseconds.
        case StepKind::Wait: PlatformTimers::instance().advance(s.number); break;
        }
    }

    template <class Call>
    void pointer(const Step& s, const char* event, Call call) {
        // last_ changes even when the event then misses, so a later wheel step goes to this point.
        last_ = s.point;
        json o = {{"event", event}, {"x", s.point.x}, {"y", s.point.y}, {"flags", s.flags}};
        std::string text = std::string(event) + " " + pointText(s.point) + " " + hex(s.flags);
        // A captor takes every event; otherwise only a hit reaches the module.
        const bool captured = host_->graphics() && host_->graphics()->captor();
        if (!captured) {
            // hitTest2 is preferred, then hitTest. With neither, 0 counts as a hit. Any other
            // answer is a miss, and the event is not sent.
            const std::int32_t hit = gfx3_   ? gfx3_->hitTest2(s.flags, s.point)
                                     : gfx2_ ? gfx2_->hitTest(s.point)
                                             : 0;
            o["hit"] = hit;
            if (hit != 0) {
                out_.line(text + ": no hit (" + std::to_string(hit) + ")", {{"pointer", o}});
                return;
            }
        }
        const std::int32_t r = call();
        o["result"] = r;
        // Capture is read again after the call, because the call itself may take or release the
        // pointer.
        o["captured"] = host_->graphics() && host_->graphics()->captor();
        out_.line(text + ": " + std::to_string(r) +
                      (o["captured"].get<bool>() ? " (holds the pointer)" : ""),
                  {{"pointer", o}});
    }

    void tooltip(MP1_POINT p) {
        wh_sdk::MpString text;
        const std::int32_t r =
            gfx2_ ? gfx2_->getToolTip(p, &text) : module_->second()->getToolTip(p.x, p.y, &text);
        out_.line(
            "tooltip " + pointText(p) + ": " + std::to_string(r) + " " + escapeText(text.str()),
            {{"tooltip", {{"x", p.x}, {"y", p.y}, {"result", r}, {"text", text.str()}}}});
    }

    void context(MP1_POINT p) {
        Ref<ContextItemSink> sink = ContextItemSink::create();
        // Only the second interface receives the point and the sink; the first interface's call
        // takes neither.
        const std::int32_t r = module_->second()
                                   ? module_->second()->populateContextMenu(
                                         p.x, p.y, static_cast<wh::IMpContextItemSink*>(sink.get()))
                                   : module_->first()->onCreateContextMenu();
        out_.line(
            itemLines("context " + pointText(p) + ": " + std::to_string(r), "item", sink->items),
            {{"context",
              {{"x", p.x}, {"y", p.y}, {"result", r}, {"items", itemsJson(sink->items)}}}});
    }

    void menuShown(const MenuRecord& r) {
        out_.line(
            itemLines("menu at " + number(r.rect.left) + "," + number(r.rect.top), "menu", r.items),
            {{"menu", {{"x", r.rect.left}, {"y", r.rect.top}, {"items", itemsJson(r.items)}}}});
    }

    void dialogShown(const DialogRecord& r) {
        json extensions = json::array();
        std::string list;
        for (const auto& [extension, description] : r.extensions) {
            extensions.push_back(extension);
            list += (list.empty() ? "" : ",") + escapeText(extension);
        }
        // Type 1 is printed as save; any other value is printed as open.
        const char* type = r.type == 1 ? "save" : "open";
        out_.line(std::string("dialog: ") + type + " " + (list.empty() ? "-" : list) +
                      " folder=" + escapeText(r.folder) + " file=" + escapeText(r.fileName),
                  {{"dialog",
                    {{"type", type},
                     {"extensions", extensions},
                     {"folder", r.folder},
                     {"file", r.fileName}}}});
    }

    // One drawing pass on a fresh surface, written whole or not at all.
    void draw(const std::string& path) {
        // Each pass starts on a new, blank surface, so nothing drawn in an earlier pass shows
        // through.
        Surface s{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, o_.width, o_.height)};
        if (cairo_surface_status(s.surface) != CAIRO_STATUS_SUCCESS)
            throw HostError(EXIT_FILE, "no memory for a " + std::to_string(o_.width) + "x" +
                                           std::to_string(o_.height) + " picture for " + path);
        auto* context = new CairoDeviceContext(factory_, s.surface, false);
        const std::int32_t drawn = gfx_->OnRender(context);
        // The context is released before the answer is checked, so a failed render does not keep
        // it alive.
        context->release();
        require(drawn, "OnRender");
        host_->graphics()->clearRequests();
        stopOnFaults(); // a picture of what the module could not do is not written
        // The file is written only after OnRender succeeded and no faults were reported.
        writePngFile(s.surface, path);
    }

    const GuiOptions& o_;
    const ModuleDescription& m_;
    ValuePrinter& out_;
    CairoFactory* factory_ = nullptr; // one reference held
    Ref<GuiHost> host_;
    std::unique_ptr<GuiModule> module_;
    wh_gui_api::IMpGraphics* gfx_ = nullptr;
    wh_gui_api::IMpGraphics2* gfx2_ = nullptr;
    wh_gui_api::IMpGraphics3* gfx3_ = nullptr;
    MP1_POINT last_{0, 0}; // where the pointer last was, for the wheel
};

// Runs the audio half of the id as run does; answers the last value of each
// of its outputs.
std::vector<SentValue> audioOutputs(const GuiOptions& o, const ModuleFile& file,
                                    const Description& description) {
    // The audio run reads the same module file and description as the GUI half, using the audio
    // options gathered from the command line.
    AudioRun run(file, description, o.audio);
    run.run();
    return run.lastValues().front();
}

} // namespace

void guiCommand(const CommandArgs& args, std::ostream& out) {
    GuiOptions o = parseOptions(args);
    ModuleFile file(o.moduleFile);
    // The description comes from a file derived from the module file's path, not from the module
    // itself.
    const Description description = readDescription(descriptionPathFor(o.moduleFile));
    const ModuleDescription* m = &describedModule(description, o.moduleFile, o.id, o.subType);
    resolvePins(o.steps, *m);
    // The audio half runs to completion before the GUI module is even created; its outputs are
    // handed over only after start.
    const std::vector<SentValue> outputs =
        o.runsAudio ? audioOutputs(o, file, description) : std::vector<SentValue>();

    ValuePrinter printer(out, o.json);
    Session session(o, *m, file, printer);
    // Unsupported steps fail here, before start and before any step has run.
    session.checkSteps();
    session.start();
    // Faults are checked after start, after the hand-over and after every step, so nothing runs on
    // top of a reported fault.
    session.stopOnFaults();
    session.handOver(outputs);
    session.stopOnFaults();
    for (const Step& s : o.steps) {
        session.run(s);
        session.stopOnFaults();
    }
}

} // namespace wh_host
