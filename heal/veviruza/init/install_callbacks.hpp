#pragma once
// The callback slots of the kernel, the topology utilities and the
// data-exchange repair library that the component fills at its first start.

// Stores the component's fifteen functions into their slots, in the fixed
// order of the slots; nothing else writes them, and nothing clears them.
void install_heal_callbacks();
