// The simulator's answers for the personal screens: the fixtures of fixtures/personal.json and the handlers
// with state of their own: head photos ("UserPictureUpload", served under the news service's "img/"), the
// points exchange of lectures ("PointsExchange") and the news service's lecture answers ("updateInfo",
// "jsonDetail", the lecture pictures).
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"
#include "platform/media/BitmapContext.h"
#include "platform/media/ImageCodec.h"
#include "sim/backend/FeatureHandlers.h"

namespace sim {

namespace {

// The lectures the news service offers, by the order id its page passes.
struct Lecture {
    // Doubles as the order id: lectureOf compares it with the "orderId" the page sends, and the
    // shared state stores this id rather than the record.
    const char* lessonId;
    const char* lessonName;
    const char* lessonSpeaker;
    const char* lessonTime;
    const char* lessonAddr;
    // A bare file name; the "img/" handler puts the prefix in front before comparing it with the
    // requested name.
    const char* lessonPic;
    const char* pnumber;
};
// The one source for the purchase answer, the user's lecture list and the pictures. Ids must stay
// distinct, since lectureOf stops at the first match.
constexpr Lecture kLectures[] = {
    {"L1", "移动支付入门", "王老师", "2027-01-09 14:00", "上海市浦东新区演示路1号", "lesson1.png", "P0001"},
    {"L2", "小店经营之道", "李老师", "2027-01-16 14:00", "上海市浦东新区演示路1号", "lesson2.png", "P0002"},
};

// The result points into the constant table, so it stays valid without a lock; an unknown or empty
// id gives null, which callers must check.
const Lecture* lectureOf(const std::string& id) {
    for (const Lecture& l : kLectures)
        if (id == l.lessonId) return &l;
    return nullptr;
}

fnd::Value recordOf(const Lecture& l) {
    return fnd::Value{{"lessonId", l.lessonId},     {"lessonName", l.lessonName}, {"lessonSpeaker", l.lessonSpeaker},
                      {"lessonTime", l.lessonTime}, {"lessonAddr", l.lessonAddr}, {"lessonPic", l.lessonPic},
                      {"pnumber", l.pnumber}};
}

// Shared by the handlers below. Every access to the three maps takes m, reads included; nothing is
// written to disk, so each install starts with empty maps.
struct PersonalState {
    std::mutex m;
    // The key keeps the "img/" prefix because the picture handler looks up the request's name
    // unchanged.
    std::map<std::string, std::string> pictures;                 // "img/" name -> JPEG bytes
    // A set, so confirming the same lecture again does not list it twice.
    std::map<std::string, std::set<std::string>> lecturesOf;      // mobile number -> lecture ids
    // Filled once the points are debited and read by "updateInfo" to learn whom the lecture
    // belongs to.
    std::map<std::string, std::string> orderOwners;              // paid order id -> mobile number
};

constexpr int kPhotoSide = 150;

// A head photo must be upper-case hex of a 150 × 150 JPEG.
bool isHeadPhoto(const std::string& hex, fnd::Bytes& bytes) {
    if (hex.empty() || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) return false;
    auto decoded = fnd::fromHex(hex);
    if (!decoded || media::sniffFormat(*decoded) != media::ImageFormat::Jpeg) return false;
    auto picture = media::decodeJpeg(*decoded);
    // The size is known only after a full decode, so a file that merely starts like a JPEG is
    // refused here too.
    if (!picture || picture->width() != kPhotoSide || picture->height() != kPhotoSide) return false;
    // The caller's buffer is written only once all checks have passed; on false it is left as it
    // was.
    bytes = std::move(*decoded);
    return true;
}

BackendSimulator::Answer jsonAnswer(const fnd::Value& value) {
    BackendSimulator::Answer a;
    a.contentType = "application/json; charset=utf-8";
    a.body = fnd::Json::write(value);
    return a;
}

BackendSimulator::Answer notFound() {
    BackendSimulator::Answer a;
    a.status = 404;
    a.contentType = "text/plain; charset=utf-8";
    a.body = "not found";
    return a;
}

// A lecture picture: a PNG of one colour, 160 × 120 pixels.
std::string lecturePicture() {
    media::BitmapContext picture(160, 120);
    picture.fill({0.2, 0.4, 0.8, 1}, {0, 0, 160, 120});
    const fnd::Bytes png = media::encodePng(picture.image());
    // Built from the iterator range, so zero bytes inside the PNG do not cut the body short.
    return std::string(png.begin(), png.end());
}

}  // namespace

// A lecture is bought in two steps: "PointsExchange" debits the points and notes the payer under
// the order id, then "updateInfo" turns that note into an owned lecture, which "jsonDetail" lists.
// Confirming before paying finds no owner and is refused.
void installPersonalHandlers(BackendSimulator& simulator) {
    installFixtureFile(simulator, fixtureDirectory() + "/personal.json");
    // Each handler that needs the state captures its own copy of this pointer, so the maps outlive
    // this function.
    auto state = std::make_shared<PersonalState>();

    simulator.setHandler("UserPictureUpload", [state](const BackendRequest& request, BackendSimulator& backend) {
        fnd::Bytes jpeg;
        if (!isHeadPhoto(request.field("userPicAscii").value_or(""), jpeg)) {
            return BackendReply::failure("UserPictureUpload", "0063", "头像图片格式有误");
        }
        std::string mobileNo = request.field("mobileNo").value_or("");
        // Digits only, because the number becomes part of the picture's name and address.
        if (mobileNo.empty() || mobileNo.find_first_not_of("0123456789") != std::string::npos) {
            return BackendReply::failure("UserPictureUpload", "0077", "用户名不存在！");
        }
        // One name per number: a new photo replaces the earlier one and its address stays the
        // same.
        const std::string name = "head-" + mobileNo + ".jpg";
        {
            std::lock_guard lock(state->m);
            state->pictures["img/" + name] = std::string(jpeg.begin(), jpeg.end());
        }
        BackendReply reply = BackendReply::success("UserPictureUpload", "上传成功");
        reply.jsonData(fnd::Value{{"result", fnd::Value{{"resultCode", "0000"}, {"message", "上传成功"}}},
                                  {"memo", backend.newsUrl() + "img/" + name}});
        return reply;
    });

    // Points in hundredths, as the page's points times 100.
    simulator.setHandler("PointsExchange", [state](const BackendRequest& request, BackendSimulator& backend) {
        const std::string mobileNo = request.field("mobileNo").value_or("");
        const std::string orderId = request.field("orderId").value_or("");
        const std::string amount = request.field("orderAmt").value_or("");
        // At most twelve digits and no sign, so std::stoll below can neither throw nor overflow.
        // "1250" stands for 12.50 points; "0" passes.
        if (amount.empty() || amount.size() > 12 || amount.find_first_not_of("0123456789") != std::string::npos) {
            return BackendReply::failure("PointsExchange", "0030", "兑换积分有误");
        }
        // Asked before the debit, so that unreadable money gets its own code instead of being
        // reported as too few points.
        if (!backend.moneyReads(mobileNo)) {
            return BackendReply::failure("PointsExchange", kRespMoneyUnreadable, kDescMoneyUnreadable);
        }
        // The debit comes before the owner is noted: a refused exchange leaves nothing for
        // "updateInfo" to confirm.
        if (!backend.debitPoints(mobileNo, std::stoll(amount))) {
            BackendReply reply = BackendReply::failure("PointsExchange", "0051", "积分不足");
            reply.field("orderId", orderId);
            return reply;
        }
        {
            std::lock_guard lock(state->m);
            state->orderOwners[orderId] = mobileNo;
        }
        BackendReply reply = BackendReply::success("PointsExchange", "兑换成功");
        reply.field("orderId", orderId);
        return reply;
    });

    simulator.setNewsHandler("updateInfo", [state](const BackendRequest& request, BackendSimulator&) {
        const std::string orderId = request.field("orderId").value_or("");
        const Lecture* lecture = lectureOf(orderId);
        // Refusals on this service travel in the JSON "status" text, not in the HTTP status.
        if (request.field("status").value_or("") != "1" || !lecture) return jsonAnswer(fnd::Value{{"status", "兑换失败"}});
        {
            std::lock_guard lock(state->m);
            auto owner = state->orderOwners.find(orderId);
            if (owner == state->orderOwners.end()) return jsonAnswer(fnd::Value{{"status", "订单不存在"}});
            // The lecture goes to the number that paid, taken from the stored order and not from
            // this request. Repeating the call changes nothing and answers success again.
            state->lecturesOf[owner->second].insert(orderId);
        }
        fnd::Value answer = recordOf(*lecture);
        answer.dictionary()->set("status", "购买成功");
        return jsonAnswer(answer);
    });

    simulator.setNewsHandler("jsonDetail", [state](const BackendRequest& request, BackendSimulator&) {
        fnd::Array records;
        std::lock_guard lock(state->m);
        // Indexing the map adds an empty set for a number it does not know, so this lookup writes
        // and needs the lock; such a number gets an empty array.
        for (const std::string& id : state->lecturesOf[request.field("cellphone").value_or("")]) {
            if (const Lecture* lecture = lectureOf(id)) records.push_back(recordOf(*lecture));
        }
        return jsonAnswer(fnd::Value(records));
    });

    // Answers for every name under "img/": uploaded photos first, then lecture pictures, else 404.
    // The two kinds cannot collide, as uploads are named "head-" plus digits.
    simulator.setNewsHandler("img/", [state](const BackendRequest& request, BackendSimulator&) {
        {
            // Held while the bytes are copied into the answer, since an upload may replace them at
            // the same moment.
            std::lock_guard lock(state->m);
            if (auto it = state->pictures.find(request.name); it != state->pictures.end()) {
                BackendSimulator::Answer a;
                a.contentType = "image/jpeg";
                a.body = it->second;
                return a;
            }
        }
        for (const Lecture& l : kLectures) {
            if (request.name == std::string("img/") + l.lessonPic) {
                BackendSimulator::Answer a;
                a.contentType = "image/png";
                a.body = lecturePicture();
                return a;
            }
        }
        return notFound();
    });

    // The More tab's suggestion and feedback pages, as the news service serves them.
    for (const auto& [name, title] : {std::pair{"userAdvise", "投诉建议"}, std::pair{"addFeedbackInit", "用户反馈"}}) {
        // Both pages share this form and differ only in the title. The request is not read, so
        // submitted text is not kept.
        simulator.setNewsHandler(name, [title = std::string(title)](const BackendRequest&, BackendSimulator&) {
            BackendSimulator::Answer a;
            a.contentType = "text/html; charset=utf-8";
            a.body = "<html><head><title>" + title + "</title></head><body><form method=\"post\"><textarea name=\"content\">"
                     "</textarea><input type=\"submit\" value=\"提交\"></form></body></html>";
            return a;
        });
    }
}

}  // namespace sim
