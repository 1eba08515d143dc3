// The library's start-up: every runtime class registers itself as its
// module loads, so an archive opened anywhere in the process can create the
// library's classes by name. Nothing else runs until the host begins a session.
