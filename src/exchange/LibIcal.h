#pragma once

// Owning handles for what libical hands out; included by .cpp files only, so
// that libical's names stay out of the headers.

#include <libical/ical.h>

#include <QByteArray>

#include <cstdlib>
#include <memory>

namespace tovaro::libical {

struct ComponentFree
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

struct TimezoneFree
{
    void operator()(icaltimezone *zone) const { icaltimezone_free(zone, 1); }
};
using Timezone = std::unique_ptr<icaltimezone, TimezoneFree>;

// Parses one component from its text; nothing when libical makes none.
inline Component parse(const QByteArray &text)
{
    icalerror_set_errors_are_fatal(0);
    return Component(icalparser_parse_string(text.constData()));
}

// A string libical allocated for the caller (the _r functions).
inline QByteArray takeString(char *text)
{
    QByteArray bytes(text ? text : "");
    std::free(text);
    return bytes;
}

} // namespace tovaro::libical
