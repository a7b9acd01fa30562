.pragma library
// Placeholder until the path functions are built.
