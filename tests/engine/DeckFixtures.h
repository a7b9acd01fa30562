#pragma once
// The engine's two decks on one transport, wired as the engine wires them, for
// tests and benchmarks that build the playback side without the engine.
#include "engine/QDeck.h"
#include "engine/QTransport.h"

namespace morvane::test {

// Both decks report to `transport`, which takes the stem deck's players first
// (player indices 0 to 3) and the master deck's last (index 4). The caller
// runs transport.update() when it has loaded what it needs.
inline void attachDecks(kelv::QTransport& transport, kelv::QDeck& stems, kelv::QDeck& master) {
    stems.setTransport(&transport);
    master.setTransport(&transport);
    for (kelv::QDeck* deck : {&stems, &master})
        for (const auto& player : deck->players())
            transport.addPlayer(player);
}

}  // namespace morvane::test
