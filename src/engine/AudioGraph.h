#pragma once
// A node that holds other nodes as the vertices of a directed acyclic graph and
// processes them once per block in topological order, forwarding buffer
// pointers along the edges instead of copying samples. Graphs nest: a graph is
// itself a node.
//
// Threads: wiring (addNode, connect, connectOutput) runs on the GUI thread
// before any stream runs and never while one does; process runs on the audio
// thread, takes no lock and allocates nothing.
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include <boost/graph/adjacency_list.hpp>

#include "engine/AudioNode.h"

namespace kelv::audio {

// A node and the ports it exchanges with the graph that routes it.
struct Route {
    std::shared_ptr<AudioNode> node;
    PortMap ports;
};

class AudioGraph : public AudioNode {
public:
    // Vertices carry their node, edges the port map; parallel edges allowed.
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS,
                                        std::shared_ptr<AudioNode>, PortMap>;

    AudioGraph(std::size_t numInputs, std::size_t numOutputs);

    // Adds a vertex for `node` unless the graph already holds it, and records
    // the vertex index in the node.
    void addNode(const std::shared_ptr<AudioNode>& node);

    // True when a vertex carries this very node.
    bool contains(const std::shared_ptr<AudioNode>& node) const;

    // Adds both nodes when missing and an edge from source to destination
    // labelled `ports`, then rebuilds the processing order. Connecting the same
    // pair twice adds a second edge. A connection that would close a cycle (a
    // node into itself, or a destination that already feeds the source) is
    // refused: the graph stays unchanged and the result is false.
    bool connect(const std::shared_ptr<AudioNode>& source, const std::shared_ptr<AudioNode>& destination,
                 const PortMap& ports);

    // Points this graph's own ports at the node's ports after each block (pairs
    // are node port, graph slot), adds the node and rebuilds the order.
    void connectOutput(const std::shared_ptr<AudioNode>& node, const PortMap& ports);

    void process(std::size_t frames) override;

    Graph graph;
    std::vector<std::size_t> order;  // vertex indices in reverse topological order
    std::vector<Route> inputRoutes;  // hands this graph's ports to inner nodes' inputs
    std::vector<Route> outputRoutes;

private:
    std::optional<std::size_t> findVertex(const AudioNode* node) const;
    bool reaches(std::size_t from, std::size_t to) const;
    void rebuildOrder();
};

}  // namespace kelv::audio
