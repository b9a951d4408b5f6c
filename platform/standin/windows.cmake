# Global memory blocks and the top-level window table; filled in with that work.
