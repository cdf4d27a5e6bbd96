// Filled in with the message port.
