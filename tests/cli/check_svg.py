#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""velmora-cli --plot writes an SVG that an XML parser accepts, with one curve per set."""
import os, subprocess, sys, tempfile
import xml.etree.ElementTree as ET

cli = sys.argv[1]
ns = {'svg': 'http://www.w3.org/2000/svg'}
with tempfile.TemporaryDirectory() as tmp:
    fasta = os.path.join(tmp, 'p.fa')
    with open(fasta, 'wb') as f:
        f.write(b'>odd&<id>"\xe9\x01 x\nACDEFGHIKLMNPQRSTVWYKKKRRHHDDEE\n')
    for sets in (['-s', 'EMBOSS'], ['-s', 'all'], ['-s', 'Patrickios', '--exact']):
        svg = os.path.join(tmp, 'p.svg')
        subprocess.run([cli, '--plot', svg, '--step', '0.05'] + sets + [fasta], check=True,
                       stdout=subprocess.DEVNULL)
        root = ET.parse(svg).getroot()
        assert root.tag == '{http://www.w3.org/2000/svg}svg', root.tag
        curves = root.findall('.//svg:polyline[@class="curve"]', ns)
        expected = 7 if 'all' in sets else 1
        assert len(curves) == expected, (sets, len(curves))
        for curve in curves:
            points = curve.get('points').split()
            assert len(points) == 281, len(points)
            for p in points:
                x, y = map(float, p.split(','))
        markers = root.findall('.//svg:circle[@class="pi"]', ns)
        assert len(markers) == expected, (sets, len(markers))
        labels = [t.text for t in root.iter('{http://www.w3.org/2000/svg}text')]
        assert 'pH' in labels, labels
        assert any(l and l.startswith('Net charge') for l in labels), labels
print('ok')
