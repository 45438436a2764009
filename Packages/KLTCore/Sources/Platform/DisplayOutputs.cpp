/*
 * Lists the screens an X server is showing, with size, refresh rate and which one is the main one.
 * Each call opens its own connection, walks from outputs to their CRTCs and modes through XRandR,
 * and closes it again. Without a display or a recent enough extension the list is empty. X errors
 * are ignored for the duration, so a request that fails shows up as a null result and that output
 * is skipped.
 */
#include "Platform/DisplayOutputs.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace klt::DisplayOutputs {

namespace {

// The freeing function is a template argument, so the deleter has no state and one template serves
// all four handle types.
template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* pointer) const {
        Free(pointer);
    }
};
using DisplayHandle = std::unique_ptr<Display, Deleter<XCloseDisplay>>;
using Resources = std::unique_ptr<XRRScreenResources, Deleter<XRRFreeScreenResources>>;
using OutputInfo = std::unique_ptr<XRROutputInfo, Deleter<XRRFreeOutputInfo>>;
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, Deleter<XRRFreeCrtcInfo>>;

// Xlib's own handler ends the process on any protocol error, such as an
// output that went away between two requests; a failed request gives nothing.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

// Installs the ignoring handler for a scope and restores the earlier one afterwards. The handler
// is global to the process, so scopes must not overlap between threads.
class IgnoredErrors {
public:
    IgnoredErrors() : previous_(XSetErrorHandler(ignoreError)) {}
    ~IgnoredErrors() { XSetErrorHandler(previous_); }
    IgnoredErrors(const IgnoredErrors&) = delete;
    IgnoredErrors& operator=(const IgnoredErrors&) = delete;

private:
    XErrorHandler previous_;
};

// Pixels per second divided by pixels per frame: a 148.5 MHz clock with totals of 2200 by 1125
// gives 60 Hz. Double scan draws each line twice, while an interlaced pass covers half the lines,
// so there the result counts fields. Zero totals give 0 instead of a division by zero.
double refreshRate(const XRRModeInfo& mode) {
    double lines = mode.vTotal;
    if (mode.modeFlags & RR_DoubleScan)
        lines *= 2;
    if (mode.modeFlags & RR_Interlace)
        lines /= 2;
    if (mode.hTotal == 0 || lines == 0)
        return 0;
    return static_cast<double>(mode.dotClock) / (mode.hTotal * lines);
}

const XRRModeInfo* findMode(const XRRScreenResources& resources, RRMode id) {
    for (int i = 0; i < resources.nmode; ++i)
        if (resources.modes[i].id == id)
            return &resources.modes[i];
    return nullptr;
}

std::vector<Output> read(Display* display) {
    // The version is compared as one number, 1.3 becoming 103; the current-resources and
    // primary-output requests below need at least that.
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        major * 100 + minor < 103)
        return {};
    Window root = DefaultRootWindow(display);
    // Reads the configuration the server already knows, without the slow probing of the hardware
    // that XRRGetScreenResources may cause.
    Resources resources(XRRGetScreenResourcesCurrent(display, root));
    if (!resources)
        return {};
    RROutput primary = XRRGetOutputPrimary(display, root);

    std::vector<Output> outputs;
    std::vector<RRCrtc> shown;
    for (int i = 0; i < resources->noutput; ++i) {
        OutputInfo output(XRRGetOutputInfo(display, resources.get(), resources->outputs[i]));
        // An output without a CRTC is switched off. Mirrored outputs share one CRTC and are listed
        // once, under the first of them.
        if (!output || output->crtc == None || std::ranges::count(shown, output->crtc))
            continue;
        CrtcInfo crtc(XRRGetCrtcInfo(display, resources.get(), output->crtc));
        const XRRModeInfo* mode = crtc && crtc->mode != None ? findMode(*resources, crtc->mode) : nullptr;
        if (!mode)
            continue;
        shown.push_back(output->crtc);
        // The CRTC's size already takes rotation into account, which the mode's own size does not.
        outputs.push_back({static_cast<std::uint32_t>(resources->outputs[i]), resources->outputs[i] == primary,
                           static_cast<int>(crtc->width), static_cast<int>(crtc->height), refreshRate(*mode)});
    }
    // The server may have no primary output, or it may have been skipped above; the first one then
    // stands in, so a list that is not empty has a main output.
    if (!outputs.empty() && std::ranges::none_of(outputs, &Output::isMain))
        outputs.front().isMain = true;
    return outputs;
}

}  // namespace

std::vector<Output> active() {
    // The error handler is the process's; one reading at a time swaps it.
    static std::mutex reading;
    std::lock_guard lock(reading);
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return {};
    // Declared before the connection, so that it is destroyed after it and errors while closing
    // are still ignored.
    IgnoredErrors ignored;
    DisplayHandle display(XOpenDisplay(name));
    if (!display)
        return {};
    return read(display.get());
}

}  // namespace klt::DisplayOutputs
