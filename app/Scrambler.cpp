// Filled in with the scrambler.
