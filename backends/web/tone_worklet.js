// The page's speaker in the audio worklet: the console's own synthesiser, in its small wasm
// module, renders every block of samples; the page sends it the tone changes over the port.
//
// Messages from the page: {tone: [at_us, hz]} a tone change on the page's clock;
// {record: true} keeps every sample rendered from the next sounding run on, and
// {record: false} hands the kept samples back as {recorded: Int16Array} once nothing sounds or
// waits to sound any more (for the tests).
class LurmetaSpeaker extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const module = new WebAssembly.Module(options.processorOptions.wasm);
    const abort = () => { throw new Error('the tone placer stopped'); };
    this.wasm = new WebAssembly.Instance(module, { wasi_snapshot_preview1: { proc_exit: abort } }).exports;
    this.wasm._initialize();
    this.wasm.speaker_open(sampleRate);
    this.recording = null;  // the samples kept for a test, while it records
    this.handBack = false;  // the test has asked for them
    this.port.onmessage = (e) => this.receive(e.data);
  }

  receive(message) {
    if (message.tone) {
      this.wasm.speaker_tone(message.tone[0], message.tone[1]);
    } else if (message.record === true) {
      this.recording = [];
      this.handBack = false;
    } else if (message.record === false) {
      this.handBack = true;
      if (this.wasm.speaker_idle()) this.handOver();
    }
  }

  handOver() {
    const kept = this.recording || [];
    this.recording = null;
    this.handBack = false;
    const all = new Int16Array(kept.reduce((n, b) => n + b.length, 0));
    let at = 0;
    for (const b of kept) { all.set(b, at); at += b.length; }
    this.port.postMessage({ recorded: all }, [all.buffer]);
  }

  process(inputs, outputs) {
    const channels = outputs[0];
    const count = channels[0].length;
    const idle = this.wasm.speaker_idle();
    const at = this.wasm.speaker_render(count);
    const samples = new Float32Array(this.wasm.memory.buffer, at, count);
    for (const channel of channels) channel.set(samples);
    // A recording holds the sounding runs and the silences between them, from the first tone on.
    if (this.recording && !(idle && this.recording.length === 0))
      this.recording.push(Int16Array.from(samples, (s) => Math.round(s * 32768)));
    if (this.handBack && this.wasm.speaker_idle()) this.handOver();
    return true;
  }
}

registerProcessor('lurmeta-speaker', LurmetaSpeaker);
