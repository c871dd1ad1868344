#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What a board's test does where the kit it needs is absent: says so, and is skipped.
echo "needs mod-ui and mod-host from $1, which is absent: skipped"
exit 77
