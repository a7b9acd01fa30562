/*
 * Holds nodes as vertices of an acyclic graph and runs them each block. connect refuses any edge
 * whose destination already reaches its source, then rebuilds `order` by topological sort. process
 * walks that order backwards, so every node runs after the nodes that feed it. Instead of copying
 * samples, it hands buffer pointers along edges and routes.
 */
#include "engine/AudioGraph.h"
#include "audio_input/ThreadRole.h"

#include <iterator>

#include <boost/graph/topological_sort.hpp>

namespace kelv::audio {

AudioGraph::AudioGraph(std::size_t inputCount, std::size_t outputCount) : AudioNode(true) {
    configure(inputCount, outputCount);
}

// This is a linear scan comparing raw node pointers; with vecS storage a vertex index is its
// position in the graph.
std::optional<std::size_t> AudioGraph::findVertex(const AudioNode* node) const {
    const std::size_t count = boost::num_vertices(graph);
    for (std::size_t v = 0; v < count; ++v) {
        if (graph[v].get() == node)
            return v;
    }
    return std::nullopt;
}

bool AudioGraph::contains(const std::shared_ptr<AudioNode>& node) const {
    return findVertex(node.get()).has_value();
}

void AudioGraph::addNode(const std::shared_ptr<AudioNode>& node) {
    if (!node || contains(node))
        return;
    node->vertexIndex = boost::add_vertex(node, graph);
}

// Iterative depth-first search on an explicit stack. Vertices are marked when pushed, so each is
// pushed at most once; from == to returns true at once.
bool AudioGraph::reaches(std::size_t from, std::size_t to) const {
    std::vector<bool> seen(boost::num_vertices(graph), false);
    std::vector<std::size_t> pending{from};
    seen[from] = true;
    while (!pending.empty()) {
        const std::size_t v = pending.back();
        pending.pop_back();
        if (v == to)
            return true;
        for (auto [e, end] = boost::out_edges(v, graph); e != end; ++e) {
            const std::size_t w = boost::target(*e, graph);
            if (!seen[w]) {
                seen[w] = true;
                pending.push_back(w);
            }
        }
    }
    return false;
}

bool AudioGraph::connect(const std::shared_ptr<AudioNode>& source,
                         const std::shared_ptr<AudioNode>& destination, const PortMap& ports) {
    assertNotAudioThread();
    if (!source || !destination || source == destination)
        return false;
    const auto from = findVertex(source.get());
    const auto to = findVertex(destination.get());
    // Only two existing vertices can close a cycle. For example, with A→B present, connect(B, A)
    // finds reaches(A, B) true and returns false before adding anything.
    if (from && to && reaches(*to, *from))
        return false;
    addNode(source);
    addNode(destination);
    // Both nodes are looked up again, because addNode may have just created either vertex.
    boost::add_edge(*findVertex(source.get()), *findVertex(destination.get()), ports, graph);
    rebuildOrder();
    return true;
}

void AudioGraph::connectOutput(const std::shared_ptr<AudioNode>& node, const PortMap& ports) {
    assertNotAudioThread();
    if (!node)
        return;
    outputRoutes.push_back(Route{node, ports});
    addNode(node);
    // Rebuilt here too, so that a node reached only through its output route is
    // processed as well.
    rebuildOrder();
}

void AudioGraph::rebuildOrder() {
    // Depth-first over the vertices in the order they were added, following
    // out-edges in insertion order; a vertex is appended once all its successors
    // are done. connect refuses cycles, so the sort cannot fail.
    order.clear();
    order.reserve(boost::num_vertices(graph));
    boost::topological_sort(graph, std::back_inserter(order));
}

void AudioGraph::process(std::size_t frames) {
    // The enclosing graph set this graph's own slots, so they are pointed into inner nodes' inputs
    // before any inner node runs.
    for (const Route& route : inputRoutes) {
        for (const auto& [s, d] : route.ports)
            route.node->setInput(port(s), d);
    }
    // topological_sort appends finished vertices, so walking the order backwards runs each node
    // after all its predecessors.
    for (auto v = order.rbegin(); v != order.rend(); ++v) {
        AudioNode& node = *graph[*v];
        node.processBlock(frames);
        for (auto [e, end] = boost::out_edges(*v, graph); e != end; ++e) {
            AudioNode& next = *graph[boost::target(*e, graph)];
            for (const auto& [s, d] : graph[*e])
                next.setInput(node.port(s), d);
        }
        // Every output route is scanned for each node.
        for (const Route& route : outputRoutes) {
            if (route.node.get() != &node)
                continue;
            for (const auto& [s, d] : route.ports)
                setInput(node.port(s), d);
        }
        // Inputs are cleared only after forwarding, because an in-place node's port(s) is its
        // input slot; clearing earlier would pass null downstream.
        node.clearInputs();
    }
}

}  // namespace kelv::audio
