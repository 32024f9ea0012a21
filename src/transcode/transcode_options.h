#pragma once

namespace varnel {

// How decoded yEnc files reach the newsreader.
enum class TAttachments {
    UU,    // UUencode in the article's text, as it came otherwise
    Mime,  // articles whose subject says yEnc become multipart MIME, with base64 attachments
};

// What the reply transcoder does with a connection's replies.
struct TTranscodeOptions {
    bool Decode = true;    // yEnc blocks become UU; off, every byte passes as it came
    bool CheckCrc = true;  // each decoded block checked against its CRC and size
    TAttachments Attachments = TAttachments::UU;
};

}  // namespace varnel
