/*
 * Parses the graph blob linked into the program on first use and shares the one resulting graph,
 * which is never freed, or yields null when there is no blob or it does not parse.
 */
#include "tools/audiotomidi/Graph.h"

#ifdef MORVELLAN_A2M_BLOB
extern "C" const std::uint8_t morvellan_a2m_blob_start[];
extern "C" const std::uint8_t morvellan_a2m_blob_end[];
#endif

namespace a2m {

const std::uint8_t* embeddedBlob(std::size_t* size)
{
#ifdef MORVELLAN_A2M_BLOB
    if (size)
        *size = std::size_t(morvellan_a2m_blob_end - morvellan_a2m_blob_start);
    return morvellan_a2m_blob_start;
#else
    if (size)
        *size = 0;
    return nullptr;
#endif
}

const Graph* embeddedModel()
{
    // A null result is kept as well, so a failed parse is not repeated.
    static const Graph* const graph = []() -> const Graph* {
        std::size_t size = 0;
        const std::uint8_t* data = embeddedBlob(&size);
        auto* g = new Graph();
        if (!data || !Graph::parse(*g, data, size)) {
            delete g;
            return nullptr;
        }
        return g;
    }();
    return graph;
}

} // namespace a2m
