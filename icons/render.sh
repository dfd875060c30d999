#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Renders the window icon from its scalable source. Run by hand after editing ip_64.svg; the
# build uses the checked-in PNG. Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
rsvg-convert --width 64 --height 64 --output ip_64.png ip_64.svg
