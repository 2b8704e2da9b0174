// The global allocation operators, replaced to go through the allocation monitor.
