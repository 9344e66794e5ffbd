#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Opens a pseudo-terminal, prints the name of its terminal side and keeps both sides open for
# an hour, or until it is ended: a serial line that leads nowhere but to this run.
#
# Usage: tools/pty-hold.py
import os
import pty
import time

master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
time.sleep(3600)
