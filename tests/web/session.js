// SPDX-License-Identifier: Apache-2.0
// What every browser test file starts with: the skip when the site, the browser or velmora-cli
// is missing, the site served, the browser launched, the page opened and a scratch folder, all
// undone after the file's last test.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {before, after, beforeEach} = require('node:test');
const h = require('./harness');

// Returns {cli, site, scratch, page, browser}: page and browser are set once the hooks have run, so tests read it as
// session.page. With freshPage, each test gets a new page (the page keeps loaded scales for its
// life); scratch is null unless a name is given for its folder.
function start(options = {}) {
  const site = process.env.VELMORA_SITE;
  const cli = process.env.VELMORA_CLI;
  const why = h.missing(site, cli);
  if (why) {
    console.log('skipped: ' + why);
    process.exit(77);
  }
  const session = {cli, site, scratch: null, page: null, browser: null};
  if (options.scratch)
    session.scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-web-' + options.scratch + '-'));
  let browser;
  let served;

  before(async () => {
    served = await h.serve(site);
    browser = await h.launch();
    session.browser = browser;
    if (!options.freshPage)
      session.page = await h.openPage(browser, served.url);
  });

  if (options.freshPage) {
    beforeEach(async () => {
      if (session.page)
        await session.page.close();
      session.page = await h.openPage(browser, served.url);
    });
  }

  after(async () => {
    await h.close(browser);
    served.server.close();
    if (session.scratch)
      fs.rmSync(session.scratch, {recursive: true, force: true});
  });

  return session;
}

module.exports = {start};
