// Placeholder so the app library links before its first area lands.
