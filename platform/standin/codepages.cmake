# Code page conversions; filled in with the code page work.
