// In-memory backend; filled in with the window shell.
