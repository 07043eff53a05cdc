"""nuvra_core: the core package of the nuvra HTML component-template framework."""
