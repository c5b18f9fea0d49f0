// The one source of the precompiled-header target: it only has to exist.
