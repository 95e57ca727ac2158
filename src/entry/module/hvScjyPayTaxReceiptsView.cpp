// The module's exports (being built).
