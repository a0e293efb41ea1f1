/*
 * Turns choice codes into channel routes and back, and builds the texts and lists that input UIs
 * show from them. resolveInputRoute decodes a code, tests it and the auto route against the
 * device's channel count, and ends on a fixed default. inputChoices hands out codes that
 * choiceToInput must decode again, so both depend on the same offsets of 1 and 1001. No state is
 * kept between calls; answers come from the arguments and the feed's callables.
 */
#include "ui/mainwindow/tracks/InputChoices.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace recinput {

bool isValidChoice(int code)
{
    return (code >= 0 && code <= 64) || (code >= 1001 && code <= 1063 && code % 2 == 1);
}

Route choiceToInput(int code)
{
    if (code >= 1 && code <= 64)
        return { code - 1, 1 };
    if (code >= 1001 && code <= 1063 && code % 2 == 1)
        return { code - 1001, 2 };
    return {};
}

// Adds back the offsets that choiceToInput takes off: channel 2 alone gives 3, and the pair
// starting at 2 gives 1003.
int routeToChoice(Route route)
{
    if (!route.valid())
        return 0;
    return route.count == 1 ? route.first + 1 : route.first + 1001;
}

// Mono on channel 2 gives 5 and the pair from 2 gives 4, so the low bit tells them apart. An empty
// route gives -2.
int routeCode(Route route)
{
    return route.first * 2 + (route.count == 1 ? 1 : 0);
}

bool routeFits(Route route, int channels)
{
    return route.valid() && route.first + route.count <= channels;
}

} // namespace recinput

using recinput::Route;

Route resolveInputRoute(int code, Route autoRoute, int channels)
{
    if (const Route own = recinput::choiceToInput(code); recinput::routeFits(own, channels))
        return own;
    if (recinput::routeFits(autoRoute, channels))
        return autoRoute;
    // Reached with 0 channels too, so the route is always valid but need not fit the device.
    return channels < 2 ? Route { 0, 1 } : Route { 0, 2 };
}

QString routingChoiceLabel(Route route, int realCount)
{
    if (route.count == 1)
        return QStringLiteral("Input %1").arg(route.first + 1);
    // With two real inputs the first pair reads "Stereo" even when the device adds loopback
    // channels after them.
    if (realCount <= 2 && route.first == 0)
        return QStringLiteral("Stereo");
    return QStringLiteral("Inputs %1 + %2").arg(route.first + 1).arg(route.first + 2);
}

QString inputChipLabel(int code, Route autoRoute, int channels, int realCount)
{
    Route route = recinput::choiceToInput(code);
    if (!recinput::routeFits(route, channels))
        route = autoRoute;
    if (!recinput::routeFits(route, channels))
        return QStringLiteral("Auto");
    if (route.count == 1 || (realCount <= 2 && route.first == 0))
        return routingChoiceLabel(route, realCount);
    return QStringLiteral("In %1+%2").arg(route.first + 1).arg(route.first + 2);
}

bool looksLikeLoopback(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QString n = name.toLower();
    static const char* const words[] = { "loopback", "loop-back", "loop back", "virtual", "playback", "stream", "mix" };
    return std::any_of(std::begin(words), std::end(words),
                       [&](const char* w) { return n.contains(QLatin1String(w)); });
}

QString inputChoiceKey(const QString& deviceLabel)
{
    QString label = deviceLabel;
    label.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("audio/inputChoice/") + label;
}

float loudestChannel(const float* values, int count, int* index)
{
    float best = 0.0f;
    int at = -1;
    // The strict comparison keeps the first of equal values and passes over NaN. A null array
    // skips the loop and yields 0 and -1.
    for (int i = 0; values && i < count; ++i)
        if (values[i] > best) {
            best = values[i];
            at = i;
        }
    if (index)
        *index = at;
    return best;
}

int levelToPixels(float peak, int width)
{
    // Written as a negated test so that NaN also gives an empty bar.
    if (!(peak > 0.001f) || width <= 0)
        return 0;
    // A peak of 0.5 is about -6 dB, so x is about 0.9 and a bar 100 wide gets 90 pixels.
    const double x = std::clamp((20.0 * std::log10(double(peak)) + 60.0) / 60.0, 0.0, 1.0);
    return std::clamp(int(std::lround(width * x)), 1, width);
}

namespace recinputui {

int feedChannels(const Feed& feed)
{
    return feed.channelCount ? std::clamp(feed.channelCount(), 0, 64) : 2;
}

int feedRealCount(const Feed& feed, int channels)
{
    return feed.realInputCount ? feed.realInputCount() : channels;
}

namespace {

QString withoutTrailingNumber(QString name)
{
    while (!name.isEmpty() && (name.back().isDigit() || name.back().isSpace()))
        name.chop(1);
    return name;
}

} // namespace

QList<InputChoice> inputChoices(const Feed& feed, bool showAll)
{
    const int n = feedChannels(feed);
    const int real = feedRealCount(feed, n);
    const bool names = n > 2 && bool(feed.channelName);
    auto loopback = [&](int ch) { return feed.isLoopback && feed.isLoopback(ch); };
    QList<InputChoice> out;
    for (int i = 0; i < n; ++i) {
        if (!showAll && loopback(i))
            continue;
        InputChoice c;
        c.label = routingChoiceLabel({ i, 1 }, real);
        c.code = i + 1;
        c.firstChannel = i;
        c.kind = 1;
        if (names)
            c.detail = feed.channelName(i);
        // A name equal to the label would show the same text twice.
        if (c.detail == c.label)
            c.detail.clear();
        out.append(c);
    }
    // Pairs start on even channels. With 5 channels they are 0+1 and 2+3, and channel 4 is offered
    // as mono alone.
    for (int j = 0; n >= 2 && j + 1 < n; j += 2) {
        if (!showAll && (loopback(j) || loopback(j + 1)))
            continue;
        InputChoice c;
        c.label = routingChoiceLabel({ j, 2 }, real);
        c.code = 1001 + j;
        c.firstChannel = j;
        c.kind = 2;
        if (loopback(j) && names)
            c.detail = withoutTrailingNumber(feed.channelName(j));
        out.append(c);
    }
    return out;
}

} // namespace recinputui

InputChannels decodeInputChoice(int choice, int channels, int defaultChoice)
{
    // An invalid choice becomes -1, which decodes to no route and so falls through to the default
    // choice.
    const Route r = resolveInputRoute(recinput::isValidChoice(choice) ? choice : -1,
                                      recinput::choiceToInput(defaultChoice), channels);
    return InputChannels { r.first, r.count == 2 };
}

void inputChannelPair(const InputChannels& in, int& left, int& right)
{
    // The cap keeps both indices inside 64 channels; a stereo input starting at 63 yields 63
    // twice.
    left = std::min(in.first, 63);
    right = std::min(in.stereo ? in.first + 1 : in.first, 63);
}
