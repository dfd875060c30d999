// SPDX-License-Identifier: Apache-2.0
// Every worker of the page starts here: the page's own (coordinator.js) or, as worker.js?part,
// one of its helpers (helper.js). Each runs the engine (engine.js) on the messages it is sent.
import {engine} from './engine.js';
import {coordinatorHandlers} from './coordinator.js';
import {helperHandlers} from './helper.js';

const handlers = self.location.search === '?part' ? helperHandlers : coordinatorHandlers;

self.onmessage = async (event) => {
  const message = event.data;
  let velmora;
  try {
    velmora = await engine;
  } catch (error) {
    self.postMessage({type: 'failed', id: message.id, error: 'the engine could not be loaded: ' + error});
    return;
  }
  const handle = handlers[message.type];
  if (handle)
    await handle(velmora, message);
};
