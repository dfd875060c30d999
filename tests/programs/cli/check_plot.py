#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""velmora-cli --plot writes an SVG that an XML parser accepts, with one curve per set."""
import os, subprocess, sys, tempfile
import xml.etree.ElementTree as ET

cli = sys.argv[1]
ns = {'svg': 'http://www.w3.org/2000/svg'}
# -s all is every built-in scale, one row each of --list-sets.
scales = subprocess.run([cli, '--list-sets', '--no-header'], check=True, capture_output=True,
                        text=True).stdout.splitlines()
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
        expected = len(scales) if 'all' in sets else 1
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

# The curves are told apart by colour and by dash: any eight scales differ in both, and no two
# of every scale share both.
def styles(args):
    with tempfile.TemporaryDirectory() as tmp:
        fasta = os.path.join(tmp, 'p.fa')
        with open(fasta, 'w') as f:
            f.write('>p\nACDEKRHY\n')
        svg = os.path.join(tmp, 'p.svg')
        subprocess.run([cli, '--plot', svg] + args + [fasta], check=True, stdout=subprocess.DEVNULL)
        curves = ET.parse(svg).getroot().findall('.//svg:polyline[@class="curve"]', ns)
        return [(c.get('stroke'), c.get('stroke-dasharray')) for c in curves]

everything = styles(['-s', 'all'])
assert len(everything) == len(scales) and len(set(everything)) == len(scales), everything
names = [line.split('\t')[0] for line in scales]
for eight in (names[:8], names[-8:], names[::2][:8], names[7:15]):
    drawn = styles([a for name in eight for a in ('-s', name)])
    assert len({colour for colour, _ in drawn}) == 8, (eight, drawn)
    assert len({dashes for _, dashes in drawn}) == 8, (eight, drawn)

# Ids holding what XML cannot: every plot must still parse, and show the id as the window
# would read it (UTF-8 where valid, else Latin-1), with U+FFFD for what XML 1.0 leaves out.
def shown(raw):
    text, i = '', 0
    while i < len(raw):
        for n in (4, 3, 2, 1):
            try:
                c = raw[i:i + n].decode('utf-8')
            except UnicodeDecodeError:
                continue
            if len(c) == 1:
                break
        else:
            c, n = raw[i:i + 1].decode('latin-1'), 1
        o = ord(c)
        allowed = o in (0x9, 0xa, 0xd) or 0x20 <= o < 0x7f or 0x80 <= o <= 0xd7ff or \
            0xe000 <= o <= 0xfffd or o >= 0x10000
        text += c if allowed else '\ufffd'
        i += n
    return text

hostile = [b'a\xef\xbf\xbeb', b'a\xef\xbf\xbfb', b'\xef\xbf\xbe\xef\xbf\xbf', b'a\x01\x1fb',
           b'a\x7fb', b'a\x80b', b'a\xe2\x82', b'\xc0\xaf', b'\xed\xa0\x80', b'\xf4\x90\x80\x80',
           b'\xff\xfe', b'<&]]>"\'']
with tempfile.TemporaryDirectory() as tmp:
    for raw in hostile:
        # In a header, and as the name of a file holding a raw sequence (its id).
        header = os.path.join(tmp.encode(), b'h.fa')
        with open(header, 'wb') as f:
            f.write(b'>' + raw + b' desc\nACDEFGHIKLMNPQRSTVWY\n')
        named = os.path.join(tmp.encode(), raw.replace(b'/', b'_'))
        with open(named, 'wb') as f:
            f.write(b'ACDEFGHIKLMNPQRSTVWY\n')
        for fasta, id in ((header, raw), (named, named)):
            svg = os.path.join(tmp, 'p.svg')
            result = subprocess.run([cli, '--plot', svg, fasta], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
            assert result.returncode == 0, (raw, result.stderr)
            try:
                root = ET.parse(svg).getroot()
            except ET.ParseError as e:
                raise AssertionError((raw, str(e)))
            title = root.find('svg:title', ns).text
            assert title == 'Titration curve of ' + shown(id), (raw, title)
print('ok')
