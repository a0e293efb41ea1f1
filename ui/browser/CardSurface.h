#pragma once
// The built-in card background: a rounded card drawn once per size, state,
// seed and colours, flat or with a seeded "photo" finish. [[ gui_thread ]]

#include <QPixmap>

#include <cstdint>
#include <functional>

struct CardSurfaceKey
{
    int width = 1;
    int height = 1;
    int seed = 0;
    int ratio10 = 10;
    bool hover = false;
    bool leaf = false;
    bool flat = true;
    std::uint32_t colour1 = 0; // navCardRest
    std::uint32_t colour2 = 0; // navCardGradA
    std::uint32_t colour3 = 0; // navCardGradB
    std::uint32_t colour4 = 0; // accent
    bool operator==(const CardSurfaceKey&) const = default;
};

std::size_t qHash(const CardSurfaceKey& key, std::size_t seed = 0);

/** A new picture of the card for the key; transparent outside its rounded rectangle. */
QPixmap buildCardSurface(const CardSurfaceKey& key);

/** The corner radius of a card `height` pixels tall: 2 to 6. */
int cardCornerRadius(double height);
